function D = pairwise_distances(P)
  % PAIRWISE_DISTANCES  Euclidean distances between the rows of P, by norm
  % of each difference (a reference free of cancellation).
  n = size(P, 1);
  D = zeros(n);
  for i = 1:n
    for j = 1:n
      D(i, j) = norm(P(i, :) - P(j, :));
    end
  end
end
