function test_distances()
  % TEST_DISTANCES  tavrin_distances' own tests (its %!test blocks: known
  % distances, the rule far from the origin and at tiny scales, NaN, the
  % payoff of pairloom and pairloom_sparse over its DS and DM, the errors).
  [passed, total] = test('tavrin_distances', 'quiet', stdout);
  if total == 0 || passed ~= total
    error('test_distances:failed', 'tavrin_distances: %d of %d tests pass', passed, total);
  end
  printf('test_distances: %d tests pass\n', total);
end
