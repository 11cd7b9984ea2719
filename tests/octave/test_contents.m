function test_contents()
  % TEST_CONTENTS  The folder index Contents.m lists every plug-in and
  % public function file of manifest.txt, one "name - summary" line each, whose
  % summary is the first line of the function's own help, and nothing but
  % those and the examples; it names the toolbox's version; "help Contents"
  % shows it from the plug-ins' folder.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  lines = regexp(fileread(fullfile(root, 'manifest.txt')), '\r?\n', 'split');
  names = {};
  for k = 1:numel(lines)
    words = regexp(strtrim(lines{k}), '\s+', 'split');
    % Private helpers are not the user's to call.
    if any(strcmp(words{1}, {'mex', 'm'})) && isempty(strfind(words{2}, 'private/'))
      [~, name] = fileparts(words{2});
      if ~strcmp(name, 'Contents') && ~any(strcmp(names, name))
        names{end + 1} = name;
      end
    end
  end
  index = fileread(fullfile(root, 'toolbox', 'Contents.m'));
  for k = 1:numel(names)
    entry = regexp(index, ['%\s+' names{k} '\s+-\s+([^\n]*)'], 'tokens', 'once');
    if isempty(entry)
      error('test_contents:missing', 'Contents.m does not list %s', names{k});
    end
    % The summary is the help's first line, after the name in capitals.
    title = strtrim(strsplit(get_help_text(names{k}), "\n"){1});
    summary = strtrim(regexprep(title, ['^' upper(names{k}) '\s+'], ''));
    if ~strcmp(strtrim(entry{1}), summary)
      error('test_contents:summary', 'Contents.m: %s - "%s", but its help says "%s"', names{k}, ...
            strtrim(entry{1}), summary);
    end
  end
  % Nothing else: each entry is one of those or an example (examples/),
  % which the package installs on the path too.
  [~, examples] = cellfun(@fileparts, glob(fullfile(root, 'examples', '*.m')), 'UniformOutput', false);
  listed = regexp(index, '^%\s+(\w+)\s+- ', 'tokens', 'lineanchors');
  extra = setdiff([listed{:}], [names, examples(:).']);
  if ~isempty(extra)
    error('test_contents:extra', 'Contents.m lists %s, neither in manifest.txt nor in examples/', strjoin(extra, ', '));
  end
  text = evalc('help Contents');
  if isempty(strfind(text, 'tavrin: consistent matches')) || isempty(regexp(text, 'Version \d+\.\d+\.\d+', 'once'))
    error('test_contents:help', 'help Contents does not show the index:\n%s', text);
  end
  printf('test_contents: %d functions listed\n', numel(names));
end
