function tavrin_batch(folder, count)
% TAVRIN_BATCH  Runs tavrin_match on the problems scan_bench.py wrote.
%
%   TAVRIN_BATCH(FOLDER, COUNT) reads FOLDER/I.in for I = 0 .. COUNT-1 (int32
%   nS, nM, d, N, then float64 P (nS-by-d, row by row), Q, and the 0-based
%   (scene, model) candidates, N rows of two) and the name-value options in
%   FOLDER/options.txt (one "name value" a line, numbers), runs tavrin_match
%   on each, timed alone, and writes FOLDER/I.out: the status, the seconds,
%   R row by row, t, the 1-based selected candidates, and the message
%   (status 'error' and its message when tavrin_match raises one).
%   The first problem runs once untimed first, so that no time includes the
%   plug-ins' loading.

  warning('off', 'all');
  opts = read_options(fullfile(folder, 'options.txt'));
  for i = -1:count - 1
    [P, Q, M] = read_problem(fullfile(folder, sprintf('%d.in', max(i, 0))));
    t0 = tic;
    try
      r = tavrin_match(P, Q, M, opts{:});
    catch err
      % An error answers nothing; its message goes into the figures' status.
      r = struct('status', 'error', 'R', [], 't', [], 'selected', zeros(1, 0), 'message', err.message);
    end
    seconds = toc(t0);
    if i < 0
      continue;
    end
    R = r.R;  t = r.t;
    if isempty(R)
      R = nan(3);  t = nan(1, 3);
    end
    f = fopen(fullfile(folder, sprintf('%d.out', i)), 'w');
    fprintf(f, '%s\n%.17g\n', r.status, seconds);
    fprintf(f, '%.17g ', R');  fprintf(f, '\n');
    fprintf(f, '%.17g ', t);   fprintf(f, '\n');
    fprintf(f, '%d ', r.selected);  fprintf(f, '\n%s\n', r.message);
    fclose(f);
  end
end

function [P, Q, M] = read_problem(name)
  f = fopen(name, 'r');
  dims = double(fread(f, 4, 'int32'));
  P = fread(f, [dims(3), dims(1)], 'float64')';
  Q = fread(f, [dims(3), dims(2)], 'float64')';
  M = fread(f, [2, dims(4)], 'float64') + 1;
  fclose(f);
end

function opts = read_options(name)
  opts = {};
  f = fopen(name, 'r');
  while true
    line = fgetl(f);
    if ~ischar(line)
      break;
    end
    parts = strsplit(strtrim(line));
    if numel(parts) == 2
      value = str2double(parts{2});
      if isnan(value)
        value = parts{2};
      end
      opts(end + 1:end + 2) = {parts{1}, value};
    end
  end
  fclose(f);
end
