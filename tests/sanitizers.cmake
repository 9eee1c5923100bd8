# What every test of a sanitizer build runs with: the suppressions of reports from inside
# Qt, D-Bus, PulseAudio and fontconfig (never our own code). One variable a build, so
# that it passes whole through gtest_discover_tests; the e2e harness hands it on to the
# player it starts.
set(jigsaw_sanitizer_env "")
if(JIGSAW_ASAN)
  set(jigsaw_sanitizer_env "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endif()
if(JIGSAW_TSAN)
  set(jigsaw_sanitizer_env "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()
