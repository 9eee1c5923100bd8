// Compiles only where a header of the tests' own is visible; the layering test expects it
// not to be found.
#include JIGSAW_TEST_HEADER
