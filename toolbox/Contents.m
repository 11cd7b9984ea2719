% tavrin: consistent matches between two shapes
% Version 0.1.0
%
% Payoff
%   pairloom             - Payoff matrix of candidate matches.
%   pairloom_sparse      - Payoff of candidate matches in the sparse payoff layout.
%   sparse_payoff_layout - Converts a payoff matrix into the sparse payoff layout.
%   dense_payoff_layout  - The sparse payoff layout of a double payoff matrix, full or sparse.
%   tavrin_distances     - Distances between points, by the toolbox's one distance rule.
%
% Dynamics
%   tavrin               - Infection-immunization dynamics on a dense payoff matrix.
%   tavrin_sparse        - Infection-immunization dynamics on a sparse payoff layout.
%
% Matching
%   tavrin_match         - Consistent matches and the rigid motion between two point clouds.
%   tavrin_groups        - Mutually consistent groups of candidate matches, one after another.
%   tavrin_candidates    - Candidate matches: nearest scene descriptors of each model descriptor.
%
% Point clouds
%   tavrin_read          - Points, faces and normals of a PLY, OFF, XYZ or PCD file.
%   tavrin_downsample    - Keypoints of a point cloud: one per occupied cell of a voxel grid.
%   tavrin_features      - FPFH descriptors and oriented normals of a point cloud.
%
% Meshes
%   tavrin_geodesics     - Geodesic distances on a triangle mesh from source vertices.
%   tavrin_samples       - Farthest-point samples of a mesh and their geodesic distances.
%   tavrin_signatures    - Heat or wave kernel signatures of a mesh's vertices.
%   tavrin_correspond    - Correspondence between two meshes of one body in two poses.
%   tavrin_map_error     - Normalized geodesic error of a map onto a mesh.
%
% Figures
%   tavrin_plot          - Figure of a registration: the matches and the model moved by the pose.
%
% Examples (examples/ in the source tree; on the path after "pkg load tavrin",
% their sources also in doc/examples/)
%   first_registration   - Two scans in, the pose and its figure out.
%   demo_matching        - Match a partial, moved, noisy copy of a surface to the whole.
%   deformable_match     - Two poses of one body in, the map and its figure out.
%
% Each function's help gives its calling forms, arguments, errors, warnings
% and an example; in Octave, "test NAME" runs its tests and "demo NAME" its
% demo. This index is "help Contents" in Octave, and in MATLAB "help" with
% the name of the folder that holds it. It is not called tavrin: that name
% is the solver's, so "help tavrin" gives the solver's help.
