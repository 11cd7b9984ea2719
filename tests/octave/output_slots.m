function output_slots()
  % Calls every plug-in with each output count it accepts, including none,
  % so that memcheck sees every path that stores outputs.
  A = [0 1; 1 0];
  x = [0.75 0.25];
  tavrin(A, x, 1e-6, 10);
  a = tavrin(A, x, 1e-6, 10);
  [a, b] = tavrin(A, x, 1e-6, 10);
  [a, b, c] = tavrin(A, x, 1e-6, 10);
  try
    tavrin(A, x, 1e-6);
  catch
  end
  if exist('pairloom') == 3
    DS = [0 1 2; 1 0 4; 2 4 0];
    DM = [0 1.5 2; 1.5 0 3; 2 3 0];
    m = [1 2 3; 1 2 3];
    evalc('pairloom(m, DS, DM, 0.5, zeros(2, 3), zeros(2, 3), 0);');
    evalc('S = pairloom(m, DS, DM, 0.5, zeros(2, 3), zeros(2, 3), 0);');
  end
  if exist('tavrin_sparse') == 3
    r = int32([1 2 0 2 0 1]); c = int32([0 0 1 1 2 2]); v = [1 2 1 3 2 3]; l = int32([0 2 4]);
    tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
    a = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
    [a, b] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
    [a, b, cc] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
    [a, b, cc, d] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
  end
end
