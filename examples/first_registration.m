% FIRST_REGISTRATION  Two scans in, the pose and its figure out.
%
%   Reads the two example scans (examples/data: partial views of a bumpy
%   sphere, sampled on their own, the second moved), registers them from
%   the points alone, prints what was found and the pose's error against
%   the motion the scans were made with, and writes
%   first_registration.png in the current folder. The README's ten lines,
%   with the data found beside this file.
%
%   See also TAVRIN_READ, TAVRIN_MATCH, TAVRIN_PLOT.

here = fileparts(mfilename('fullpath'));
data = fullfile(here, 'data');                       % the source tree's examples/data
if ~exist(data, 'dir'), data = fullfile(here, 'doc', 'examples', 'data'); end   % the Octave package's
P = tavrin_read(fullfile(data, 'scan_a.ply'));       % the scene, one point per row
Q = tavrin_read(fullfile(data, 'scan_b.ply'));       % the model: another scan, moved
result = tavrin_match(P, Q);                         % keypoints, FPFH, candidates, pose
disp(result.message)                                 % what the status means here
T = result.transform                                 % 4-by-4: P ~ Q * R' + t
tavrin_plot(result, P, Q);                           % the matches and the moved model
print('-dpng', 'first_registration.png');

% The scans were made with scan_b = motion * scan_a, so T should undo it.
motion = load(fullfile(data, 'motion.txt'));
E = T * motion;
printf('rotation error %.3f degrees, translation error %.3g (the scans span about 2)\n', ...
       acosd(min(1, (trace(E(1:3, 1:3)) - 1) / 2)), norm(E(1:3, 4)));

%!test
%! % The scans register to within two degrees of the motion they were made with.
%! here = pwd();  cd(tempdir());
%! unwind_protect
%!   evalc('first_registration');
%!   assert(result.status, 'ok');
%!   E = result.transform * motion;
%!   assert(acosd(min(1, (trace(E(1:3, 1:3)) - 1) / 2)) < 2);
%!   assert(exist('first_registration.png', 'file'), 2);
%!   delete('first_registration.png');
%! unwind_protect_cleanup
%!   cd(here);
%! end_unwind_protect
%!demo
%! first_registration
