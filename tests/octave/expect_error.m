function expect_error(fn, id, message)
  % EXPECT_ERROR  Fails unless FN() raises an error with identifier ID
  % (ignored when empty) and, when given, exactly MESSAGE.
  try
    fn();
  catch err
    if ~isempty(id) && ~strcmp(err.identifier, id)
      error('expect_error:wrongId', 'expected error id "%s", got "%s" (%s)', id, err.identifier, err.message);
    end
    if nargin > 2 && ~strcmp(err.message, message)
      error('expect_error:wrongMessage', 'expected message "%s", got "%s"', message, err.message);
    end
    return;
  end
  error('expect_error:noError', 'expected error "%s", but the call succeeded', id);
end
