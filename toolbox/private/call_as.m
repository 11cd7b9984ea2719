function varargout = call_as(caller, fn, varargin)
% CALL_AS  A call made for the user, its errors under the caller's identifier.
%
%   [OUT1, OUT2, ...] = CALL_AS(CALLER, FN, ARG1, ARG2, ...) returns
%   FN(ARG1, ARG2, ...) with max(nargout, 1) outputs. An error that FN
%   raises under a toolbox identifier, NAME:MNEMONIC (a plug-in's, or a
%   function file's it called in turn), is raised again as CALLER:MNEMONIC
%   with the same message and stack, so that a function file's errors
%   carry its own name whichever plug-in found the fault. Errors without
%   an identifier, and the host's own (Octave:..., MATLAB:..., among them
%   an interrupt), pass unchanged.

  try
    [varargout{1:max(nargout, 1)}] = fn(varargin{:});
  catch err
    id = err.identifier;
    colon = find(id == ':', 1);
    if isempty(colon) || any(strcmp(id(1:colon - 1), {'Octave', 'MATLAB'}))
      rethrow(err);
    end
    rethrow(struct('message', err.message, 'identifier', [caller id(colon:end)], 'stack', err.stack));
  end
end
