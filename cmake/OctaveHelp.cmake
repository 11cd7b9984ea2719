# tavrin_write_octave_help(MFILE HEADER): writes HEADER, a C++ header that
# defines TAVRIN_OCT_HELP as the help text of MFILE (its first block of
# comment lines, each without its leading %), for an Octave-native plug-in
# (host/octave/oct_entry.cpp): Octave reads no help file beside a .oct, so
# the function carries its help itself. Used by CMake and, in script mode,
# by make_octave_package.cmake.
function(tavrin_write_octave_help mfile header)
  file(READ ${mfile} text)
  # The comment lines that follow the function line.
  string(REGEX MATCH "\n(%[^\n]*\n)+" block "${text}")
  string(REGEX REPLACE "^\n" "" block "${block}")
  string(REGEX REPLACE "(^|\n)%" "\\1" block "${block}")
  string(REPLACE "\\" "\\\\" block "${block}")
  string(REPLACE "\"" "\\\"" block "${block}")
  string(REPLACE "\n" "\\n\" \\\n    \"" block "${block}")
  get_filename_component(name ${mfile} NAME)
  file(CONFIGURE OUTPUT ${header} CONTENT
    "// The help text of ${name}, generated from it by cmake/OctaveHelp.cmake.\n#define TAVRIN_OCT_HELP \\\n    \"${block}\"\n")
endfunction()
