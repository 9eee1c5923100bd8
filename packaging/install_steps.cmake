# Install-time steps; the paths, relative to the prefix, are set just before this runs.
# A relative prefix is taken from the current directory, as the files' destinations are.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)

# The desktop entry opens the installed maker's window on the file it is given. An Exec
# path with a space or a reserved character is quoted, with the desktop entry format's two
# levels of escapes.
set(exec "${prefix}/${jigsaw_maker}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
configure_file("${jigsaw_desktop_in}" "${jigsaw_desktop}" @ONLY)
file(INSTALL DESTINATION "${prefix}/${jigsaw_applications}" TYPE FILE FILES "${jigsaw_desktop}")
