function post_install(desc)
  % Moves the help files of the plug-ins beside them: the host reads a
  % plug-in's help from the .m file in the plug-in's own folder.
  arch = [__octave_config_info__('canonical_host_type'), '-', __octave_config_info__('api_version')];
  archdir = fullfile(desc.archprefix, arch);
  for name = {'pairloom', 'tavrin', 'tavrin_sparse'}
    movefile(fullfile(desc.dir, [name{1} '.m']), fullfile(archdir, [name{1} '.m']));
  end
end
