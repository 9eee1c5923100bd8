#pragma once
// The string table: every numbered text of the program. Numbers without an entry
// (9 and 10 among them) load as the empty text.

#include <string>

// The text of entry id, or "" when the table has none.
const char* LoadString(int id);
// The text cut to fit a buffer of size characters including its terminator, as a
// fixed-size buffer would hold it.
std::string LoadString(int id, int bufferSize);
