# What every test of a sanitizer build runs with: the suppressions of reports from inside
# Qt, D-Bus, PulseAudio and fontconfig (never our own code). One variable a build, so
# that it passes whole through gtest_discover_tests; the e2e harness hands it on to the
# player it starts.
set(jigsaw_sanitizer_env "")
# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that happens to
# start 16 bytes into a page for one with glibc 2.19's header, reads a bogus range from
# before it, and its leak checker's tracer dies at exit ("LeakSanitizer has encountered a
# fatal error"). Heap, stacks and static TLS are still scanned.
if(JIGSAW_ASAN OR JIGSAW_FUZZ)
  set(jigsaw_sanitizer_env
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:intercept_tls_get_addr=0")
endif()
if(JIGSAW_TSAN)
  set(jigsaw_sanitizer_env "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()
