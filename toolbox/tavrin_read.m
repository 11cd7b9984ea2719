function [P, F, N] = tavrin_read(filename, varargin)
% TAVRIN_READ  Points, faces and normals of a PLY, OFF, XYZ or PCD file.
%
%   P = tavrin_read(filename)
%   [P, F, N] = tavrin_read(filename)
%   [P, F, N] = tavrin_read(filename, 'Format', format)
%   [P, F, N] = tavrin_read(filename, 'RemoveNonFinite', true)
%
%   Reads a scan or a mesh from a file, for tavrin_match and the other
%   functions that take points one per row. The format is told by the
%   file name's extension (.ply, .off, .xyz, .pcd, in any case), else by
%   the file's first line (PLY, OFF and PCD files name themselves), unless
%   'Format' names it. The file is only opened for reading.
%
%   Formats:
%     ply  ascii, binary_little_endian and binary_big_endian; properties
%          of any type (char, uchar, short, ushort, int, uint, float,
%          double, or int8 ... float64). The vertex element gives x, y, z
%          and nx, ny, nz where all three are there; the face element its
%          vertex_indices (or vertex_index) list, of any count and index
%          types. Other elements and properties, lists among them, are
%          read past; comment and obj_info lines are skipped.
%     off  OFF, NOFF (normals after each vertex), COFF, STOFF and their
%          combinations (colours and texture coordinates read past);
%          faces of any size; '#' comments. Not binary OFF, nor 4OFF/nOFF.
%     xyz  one point a line, numbers separated by blanks or by commas:
%          3 columns (x y z) or 6 (x y z nx ny nz), the same on every line;
%          blank lines and '#' comments skipped.
%     pcd  version 0.7, DATA ascii or binary: fields x y z, and normal_x
%          normal_y normal_z where all three are there; other fields read
%          past. Not DATA binary_compressed (save as ascii or binary).
%
%   Outputs:
%     P  n-by-3 double, one vertex per row (x y z).
%     F  m-by-3 double, one triangle per row: the 1-based rows of P of its
%        corners. Polygons of k > 3 vertices v1..vk become the fan (v1 v2
%        v3), (v1 v3 v4), ..., (v1 vk-1 vk); faces of fewer than three
%        vertices give no triangle. 0-by-3 when the file has no faces.
%     N  n-by-3 double, the normal of each vertex as written (not made
%        unit length); 0-by-3 when the file has none.
%   Coordinates are read as written, NaN and Inf included (an organised
%   PCD marks missing points with NaN): tavrin_match and the other
%   functions refuse them, so drop them with 'RemoveNonFinite', true (as
%   Open3D's readers do): the vertices with a NaN or Inf coordinate go,
%   with their normals and the faces that name them (the other faces
%   renumbered). Default false: every vertex as written.
%   Text numbers are rounded to the nearest double; integer and float
%   properties keep their exact values.
%
%   Errors (identifiers tavrin_read:...), their messages naming the file
%   and the line of text or the byte of binary data where it went wrong
%   ("tavrin_read: scan.ply: line 12: 'x1' is not a number (...)"):
%   usage; invalidFileName (not a row of text); invalidFormat (Format not
%   one of the four); invalidOption (RemoveNonFinite not true or false);
%   unknownOption; cannotOpen (no such file, no
%   permission, a directory or another file that is not a regular one);
%   cannotRead; unknownFormat (the format cannot be told); unsupported (a
%   variant not read, as above); malformed (a header or line that does
%   not follow the format); badNumber (a value that is not a number, a
%   count that is not a whole number, a number beyond the range of
%   doubles); truncated (the data end before what the header declares,
%   or the header declares more than the file's bytes can hold, which is
%   found before anything is allocated); faceIndex (a face names a vertex
%   the file does not have); outOfMemory. Ctrl-C stops the read (in MATLAB
%   with tavrin_read:interrupted); no output is assigned.
%
%   Example:
%     [P, F] = tavrin_read('examples/data/scan_a.ply');
%     size(P)                    % 5410 3
%
%   See also TAVRIN_MATCH, TAVRIN_FEATURES.

  error('tavrin_read:notBuilt', ...
        'tavrin_read: the tavrin_read plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!function name = write_file(name, text)
%! name = fullfile(tempdir, name);
%! fid = fopen(name, 'w');
%! fwrite(fid, text, 'uint8');
%! fclose(fid);
%!endfunction

%!test
%! % ASCII PLY: points, normals, a quad as two triangles (1-based).
%! name = write_file('tavrin_read_quad.ply', sprintf([ ...
%!   'ply\nformat ascii 1.0\ncomment a unit square\nelement vertex 4\n' ...
%!   'property float x\nproperty float y\nproperty float z\n' ...
%!   'property float nx\nproperty float ny\nproperty float nz\n' ...
%!   'element face 1\nproperty list uchar int vertex_indices\nend_header\n' ...
%!   '0 0 0 0 0 1\n1 0 0 0 0 1\n1 1 0 0 0 1\n0 1 0.5 0 0 1\n4 0 1 2 3\n']));
%! [P, F, N] = tavrin_read(name);
%! delete(name);
%! assert(P, [0 0 0; 1 0 0; 1 1 0; 0 1 0.5]);
%! assert(F, [1 2 3; 1 3 4]);
%! assert(N, repmat([0 0 1], 4, 1));
%!test
%! % Binary little-endian PLY with a double and an int16 coordinate; an
%! % extra element is read past.
%! name = fullfile(tempdir, 'tavrin_read_binary.ply');
%! fid = fopen(name, 'w');
%! fprintf(fid, ['ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty double x\n' ...
%!               'property float y\nproperty short z\nelement extra 1\nproperty list uchar int stuff\nend_header\n']);
%! fwrite(fid, 0.1, 'double', 0, 'ieee-le'); fwrite(fid, 2.5, 'single', 0, 'ieee-le'); fwrite(fid, -3, 'int16', 0, 'ieee-le');
%! fwrite(fid, 1e300, 'double', 0, 'ieee-le'); fwrite(fid, -1, 'single', 0, 'ieee-le'); fwrite(fid, 7, 'int16', 0, 'ieee-le');
%! fwrite(fid, 2, 'uint8'); fwrite(fid, [5 6], 'int32', 0, 'ieee-le');
%! fclose(fid);
%! [P, F, N] = tavrin_read(name);
%! delete(name);
%! assert(num2hex(P), num2hex([0.1 2.5 -3; 1e300 -1 7]));
%! assert(size(F), [0 3]);
%! assert(size(N), [0 3]);
%!test
%! % OFF with comments and a pentagon; XYZ with commas; PCD ascii with a
%! % NaN point, read as it is.
%! name = write_file('tavrin_read_pent.off', sprintf('OFF\n# five corners\n5 1 0\n0 0 0\n1 0 0\n2 1 0\n1 2 0\n0 1 0\n5 0 1 2 3 4\n'));
%! [P, F] = tavrin_read(name);
%! delete(name);
%! assert(size(P), [5 3]);
%! assert(F, [1 2 3; 1 3 4; 1 4 5]);
%! name = write_file('tavrin_read_cloud.txt', sprintf('1, 2, 3, 0, 0, 1\n# a comment\n\n4,5,6,1,0,0\n'));
%! [P, F, N] = tavrin_read(name, 'Format', 'xyz');
%! delete(name);
%! assert(P, [1 2 3; 4 5 6]);
%! assert(N, [0 0 1; 1 0 0]);
%! name = write_file('tavrin_read_cloud.pcd', sprintf([ ...
%!   '# .PCD v0.7\nVERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n' ...
%!   'WIDTH 2\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 2\nDATA ascii\n1.5 2 3 255\nnan nan nan 0\n']));
%! P = tavrin_read(name);
%! delete(name);
%! assert(P(1, :), [1.5 2 3]);
%! assert(all(isnan(P(2, :))));
%!test
%! % RemoveNonFinite drops the vertices with a NaN or Inf coordinate, the
%! % faces that name them, and renumbers the others.
%! name = write_file('tavrin_read_holes.off', sprintf('OFF\n5 3 0\n0 0 0\nnan 0 0\n1 0 0\n0 1 inf\n1 1 0\n3 0 2 4\n3 0 1 2\n3 2 3 4\n'));
%! [P, F] = tavrin_read(name);
%! assert(size(P), [5 3]);
%! assert(size(F), [3 3]);
%! [P, F] = tavrin_read(name, 'RemoveNonFinite', true);
%! delete(name);
%! assert(P, [0 0 0; 1 0 0; 1 1 0]);
%! assert(F, [1 2 3]);
%!test
%! % Faults name the file and the line; a file that claims more than it
%! % holds fails before anything is allocated.
%! name = write_file('tavrin_read_bad.xyz', sprintf('1 2 3\n4 five 6\n'));
%! try
%!   tavrin_read(name);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'tavrin_read:badNumber');
%!   assert(err.message, sprintf('tavrin_read: %s: line 2: ''five'' is not a number.', name));
%! end
%! delete(name);
%! name = write_file('tavrin_read_huge.ply', sprintf('ply\nformat binary_little_endian 1.0\nelement vertex 1000000000000\nproperty float x\nproperty float y\nproperty float z\nend_header\n'));
%! try
%!   tavrin_read(name);
%!   error('no error');
%! catch err
%!   assert(err.identifier, 'tavrin_read:truncated');
%!   assert(strfind(err.message, 'line 3: element vertex declares 1000000000000 items'));
%! end
%! delete(name);
%!error id=tavrin_read:cannotOpen tavrin_read(fullfile(tempdir, 'tavrin_read_no_such_file.ply'))
%!error <is a directory> tavrin_read(tempdir)
%!error <Format must be> tavrin_read('x.ply', 'Format', 'obj')
%!error id=tavrin_read:invalidOption tavrin_read('x.ply', 'RemoveNonFinite', 2)
%!error <filename must be a row> tavrin_read(3)

%!demo
%! % Read the example scans (beside the plug-ins of a build, of tavrin_make
%! % or of the package) and the motion between them.
%! here = fileparts(which('tavrin_read'));
%! places = {fullfile(here, '..', '..', 'examples'), fullfile(here, '..', 'examples'), ...
%!           fullfile(here, 'doc', 'examples'), fullfile(here, '..', 'doc', 'examples')};
%! data = '';
%! for k = 1:numel(places)
%!   if exist(fullfile(places{k}, 'data', 'scan_a.ply'), 'file'), data = fullfile(places{k}, 'data'); break; end
%! end
%! if isempty(data)
%!   disp('the example scans (examples/data) are not beside this installation');
%! else
%!   [A, ~, NA] = tavrin_read(fullfile(data, 'scan_a.ply'));
%!   B = tavrin_read(fullfile(data, 'scan_b.ply'));
%!   T = load(fullfile(data, 'motion.txt'));
%!   printf('scan_a: %d points with normals, scan_b: %d points\n', rows(A), rows(B));
%!   printf('scan_a spans (%.3g %.3g %.3g) to (%.3g %.3g %.3g)\n', min(A), max(A));
%!   printf('scan_b is scan_a''s surface moved by T = \n');
%!   disp(T);
%! end
