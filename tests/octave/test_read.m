function test_read()
  % TEST_READ  tavrin_read in Octave: the tests inside its function file,
  % its help, and the example scans with their recorded motion.
  [passed, total] = test('tavrin_read', 'quiet');
  if total == 0 || passed ~= total
    error('test_read:embedded', 'tavrin_read: %d of %d of its own tests passed', passed, total);
  end
  text = get_help_text('tavrin_read');
  assert(strncmp(strtrim(text), 'TAVRIN_READ', 11), 'tavrin_read: no title line');
  for word = {'filename', 'Format', 'ply', 'off', 'xyz', 'pcd', 'P', 'F', 'N', 'Example', 'See also', ...
              'tavrin_match', 'fan', '1-based', 'NaN'}
    assert(~isempty(regexp(text, ['\<' word{1} '\>'], 'once')), ['tavrin_read: help does not name ' word{1}]);
  end

  % The example scans: two partial views of one surface, the second moved
  % by the motion beside them.
  data = fullfile(fileparts(mfilename('fullpath')), '..', '..', 'examples', 'data');
  [A, FA, NA] = tavrin_read(fullfile(data, 'scan_a.ply'));
  [B, FB, NB] = tavrin_read(fullfile(data, 'scan_b.ply'));
  assert(size(A), [5410 3]);
  assert(size(B), [5474 3]);
  assert(size(FA), [0 3]);
  assert(size(NB), size(B));
  assert(abs(sqrt(sum(NA .^ 2, 2)) - 1) < 1e-4);
  T = load(fullfile(data, 'motion.txt'));
  assert(size(T), [4 4]);
  R = T(1:3, 1:3);
  assert(norm(R * R' - eye(3)) < 1e-15);
  ra = median(sqrt(sum(A .^ 2, 2)));
  rb = median(sqrt(sum((B - T(1:3, 4)') .^ 2, 2)));
  assert(ra > 1 && ra < 1.3 && abs(ra - rb) < 0.05);
  % Bit for bit what was written: float32 values of the binary scan.
  fid = fopen(fullfile(data, 'scan_a.ply'), 'r');
  header = '';
  while ~strcmp(strtrim(header), 'end_header'), header = fgetl(fid); end
  raw = fread(fid, [6 Inf], 'single=>double', 0, 'ieee-le');
  fclose(fid);
  assert(num2hex(A), num2hex(raw(1:3, :)'));
  assert(num2hex(NA), num2hex(raw(4:6, :)'));
end
