// Registration from points alone: two 3-D point clouds in, the rigid pose
// that moves the model onto the scene out.
//
//   1. keypoints: both clouds reduced by one voxel grid (geometry/downsample.h),
//      its side chosen so that the scene gives about `keypoints` of them;
//   2. normals of the keypoints by local principal components within
//      normal_radius, oriented consistently (geometry/features.h);
//   3. FPFH descriptors of the keypoints within feature_radius;
//   4. candidates: the `neighbours` nearest scene descriptors of each model
//      keypoint's (match/candidates.h);
//   5. the registration of those candidates between the keypoints
//      (match/registration.h), with its own defaults from the keypoints'
//      spacing;
//   6. unless options.match.refine is 0, the final refinement of its pose
//      on the whole clouds thinned at half the voxel (robust point-to-plane
//      ICP, match/refine.h), kept where it fits the clouds better, and the
//      selection among the candidates made again from the refined pose
//      (refine_answer in match/registration.h).
// An open surface has no inside, so its normals may be oriented one way in
// the scene and the other in the model, and the descriptors then match the
// surface turned over. The model's descriptors come both ways from one
// neighbour search (compute_fpfh_both_ways); steps 4 and 5 run for its
// normals as oriented and turned over, except where both clouds' normals
// face away from their centroids by 0.3 of their reach or more (shapes
// that orient them, as closed surfaces and caps do, the same way in both
// views; a sheet's lie near 0) and those as oriented give an answer. The
// answer kept is the one whose pose
// fits better: lays more of the model keypoints within the keypoints'
// spacing of a scene keypoint, the fit the decision judged it by (an
// answer before a refusal; ties to the first), or, where both find about
// the same pose (rotations within 10 degrees), the one that selects more
// matches.
// Every default follows from the scale of the data: the voxel from the
// scene's spacing and size, the radii from the voxel, or, with more
// keypoints than the default and a voxel finer than the default count's
// first guess (the spacing h times sqrt(nS / 1500)), from that guess, the
// neighbours of normals and descriptors growing with the area (at most
// 16 times): more keypoints make the grid finer, not the descriptors more
// local. The same doubles for
// every thread count. No exceptions leave register_points.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "common/stop_poll.h"
#include "match/match_options.h"
#include "match/registration.h"

struct point_match_timings {
    // Seconds: the voxel grid, normals, descriptors, candidates (both
    // ways); the kept registration's own are in match.timings.
    double keypoints = 0, normals = 0, features = 0, candidates = 0;  // the refinement's: match.timings.refine
    double total = 0;  // everything, the registration included
};

struct point_match_result {
    // The registration between the keypoints: its candidates are those
    // below, its pose moves model points onto scene points.
    match_result match;
    // Keypoints: coordinates (m-by-3, column-major) and the row of the
    // input cloud nearest each.
    std::vector<double> scene_keypoints, model_keypoints;
    std::vector<std::int64_t> scene_rows, model_rows;
    // The candidates of the answer kept, as keypoint numbers (0-based).
    std::vector<sample_index> scene, model;
    bool turned_over = false;         // the answer kept came from the model's normals turned over
    std::int64_t overlap = -1;        // model keypoints its pose puts within a voxel of the scene's (-1: no answer)
    double voxel = 0, normal_radius = 0, feature_radius = 0;
    std::int64_t neighbours = 0;
    point_match_timings timings;
};

// One figure by name, for the hosts to show.
struct named_value {
    const char* name;
    double value;
};

// The timings by name in the order the hosts show them: the
// registration's (prepare ... pose, total); with points, the stages of the
// points alone first, and total the whole call's.
std::vector<named_value> timing_values(const match_timings& t, const point_match_timings* points = nullptr);

enum class point_match_fault {
    none,
    too_few,        // fewer than two scene points, or no model point
    no_spread,      // the scene's points all lie at one place
    out_of_range,   // the scene's spacing breaks common/magnitude.h's rule
    too_many,       // more keypoints or candidates than the registration takes (2^31)
    out_of_memory,
    stopped,
    match,          // the registration's fault, in *match_fault
};

// Registers Q (nM-by-3) onto P (nS-by-3), both column-major and finite.
// Takes options that pass check_options (match/match_options.h). Progress lines go to report under
// options.match.verbose, on the calling thread. A refusal's message (weak
// or none) ends with the setting to change (point_refusal_advice in
// match/match_faults.h), its marks left for the host to spell.
point_match_fault register_points(const double* P, std::int64_t nS, const double* Q, std::int64_t nM,
                                  const point_match_options& options, point_match_result* result,
                                  match_fault* fault, int threads = 1, stop_poll* poll = nullptr,
                                  match_report report = {});
