function test_deform()
  % TEST_DEFORM  The correspondence between meshes: the tests inside
  % tavrin_correspond and tavrin_map_error, their help naming every
  % argument, option, output and error, the figure of a correspondence
  % printed without a display, and the deformable example run as written.
  names = struct( ...
    'tavrin_correspond', {{'VS', 'FS', 'VM', 'FM', 'Samples', 'Eigenpairs', 'Scales', 'Kind', 'Neighbours', ...
                           'Sigma', 'MinDist', 'MaxGroups', 'MinSize', 'Anchors', 'Verbose', 'status', 'message', ...
                           'matches', 'sample_matches', 'map', 'cost', 'rival_map', 'candidates', 'groups', ...
                           'map_face', 'map_weights', 'map_points', ...
                           'severalComponents', 'invalidOption', 'tooFew', 'nonFinite'}}, ...
    'tavrin_map_error', {{'VS', 'FS', 'map', 'truth', 'invalidMap', 'invalidTruth'}});
  check_function_files('test_deform', names);
  % The example: two mesh files to a map within 0.1 of the truth almost
  % everywhere, and its figure; then the figure of a weak result's rival.
  here = pwd();
  cd(tempdir());
  unwind_protect
    evalc('source(fullfile(fileparts(mfilename(''fullpath'')), ''..'', ''..'', ''examples'', ''deformable_match.m''))');
    assert(strcmp(result.status, 'ok'), result.message);
    assert(mean(e <= 0.1) >= 0.9, 'the example map is off');
    assert(columns(result.matches) >= 100, 'the example has fewer than 100 sparse matches');
    % gnuplot writes the file from a process of its own: wait for it.
    for k = 1:300
      if exist('deformable_match.png', 'file') == 2, break; end
      pause(0.1);
    end
    assert(exist('deformable_match.png', 'file') == 2, 'no figure');
    delete('deformable_match.png');
    weak = result;  weak.rival_map = result.map(end:-1:1);
    h = tavrin_plot(weak, VS, FS, VM, FM, 'Rival', true, 'Title', 'the rival');
    assert(numel(h.axes) == 2 && strcmp(get(get(h.axes(2), 'title'), 'string'), 'the rival'));
    close(h.figure);
  unwind_protect_cleanup
    cd(here);
  end_unwind_protect
  printf('test_deform: %d functions and the example\n', numel(fieldnames(names)));
end
