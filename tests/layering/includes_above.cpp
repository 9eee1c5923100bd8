// Compiles only where the header of a floor above is visible; the layering test expects
// it not to be found.
#include JIGSAW_HEADER_ABOVE
