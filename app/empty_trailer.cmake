# Ends the player with an empty trailer, 0xFFFFFFFF: an offset past any file's end. A
# player with nothing appended then says "There is no jigsaw puzzle!" instead of taking the
# last four bytes of its own image (zero, in an ELF file) for the place of a picture.
# Run after every link: cmake -DPLAYER=<file> -P empty_trailer.cmake
string(ASCII 255 255 255 255 trailer)
file(APPEND "${PLAYER}" "${trailer}")
