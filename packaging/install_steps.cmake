# Install-time steps; the paths, relative to the prefix, are set just before this runs.
# A relative prefix is taken from the current directory, as the files' destinations are.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)

# Ends the installed player with the empty trailer again when stripping dropped it, so that
# it still says "There is no jigsaw puzzle!" when started bare (app/empty_trailer.cmake).
set(player "$ENV{DESTDIR}${prefix}/${jigsaw_player}")
file(SIZE "${player}" size)
math(EXPR last "${size} - 4")
file(READ "${player}" tail OFFSET ${last} HEX)
if(NOT tail STREQUAL "ffffffff")
  string(ASCII 255 255 255 255 trailer)
  file(APPEND "${player}" "${trailer}")
endif()

# The desktop entry starts the installed sample puzzle. An Exec path with a space or a
# reserved character is quoted, with the desktop entry format's two levels of escapes.
set(exec "${prefix}/${jigsaw_sample}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
configure_file("${jigsaw_desktop_in}" "${jigsaw_desktop}" @ONLY)
file(INSTALL DESTINATION "${prefix}/${jigsaw_applications}" TYPE FILE FILES "${jigsaw_desktop}")
