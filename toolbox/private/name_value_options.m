function opts = name_value_options(opts, args, caller)
% NAME_VALUE_OPTIONS  The matching layer's options from name-value pairs.
%
%   OPTS = NAME_VALUE_OPTIONS(DEFAULTS, ARGS, CALLER) sets the fields of the
%   struct DEFAULTS that the name-value pairs in the cell array ARGS name
%   (names in any case), or that one struct in ARGS holds. A bad list ends
%   with CALLER's identifiers: CALLER:usage for an odd count,
%   CALLER:unknownOption for a name that is not a string or not an option.
%   The values are the caller's to check.

  names = fieldnames(opts);
  if numel(args) == 1 && isstruct(args{1})
    given = args{1};
    args = reshape([fieldnames(given)'; struct2cell(given)'], 1, []);
  end
  if mod(numel(args), 2) ~= 0
    error([caller ':usage'], 'Options must come in name-value pairs.');
  end
  for i = 1:2:numel(args)
    name = args{i};
    if ~ischar(name)
      error([caller ':unknownOption'], 'Option names must be strings.');
    end
    hit = strcmpi(name, names);
    if ~any(hit)
      error([caller ':unknownOption'], 'Unknown option ''%s''.', name);
    end
    opts.(names{hit}) = args{i + 1};
  end
end
