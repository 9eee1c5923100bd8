/*
 * Looks texts up by number with a binary search over one constant table, whose order is checked at
 * compile time. The one-argument LoadString returns a pointer into static storage that is never
 * null and needs no freeing; the overload with a buffer size copies that text and shortens it.
 */
#include "resources/strings.h"

#include <algorithm>
#include <iterator>

namespace {

struct Entry {
    int id;
    const char* text;
};

// Sorted by id. The texts are shown as they stand, misspellings and spacing included,
// since saved puzzles and the shown messages depend on them byte for byte.
constexpr Entry kStrings[] = {
    {1, "0009"},          // version of the puzzle record
    {2, "Piecewrighter"}, // magic of the puzzle record
    {4, "Autosolving in progress..."},
    {8, "Preparing graphics..."},
    {92, "Mutex not created !"},
    {94, "Objects tree not created !"},
    {96, "Some object not created !"},
    {98, "Cannot allocate memory !"},
    {100, "Cant reallocate memory !"},
    {102, "Unable to get Device Context !"},
    {104, "Window not created !"},
    {106, "Can't create Device Context !"},
    {108, "Can't create bitmap !"},
    {110, "Can't load accelerators !"},
    {112, "Can't load bitmap !"},
    {114, "Can't delete object !"},
    {116, "Can't delete Device Context !"},
    {118, "Can't load palette !"},
    {120, "GetDIBits() failed !"},
    {122, "Timer object not created !"},
    {124, "Brush not created !"},
    {126, "Can't open file !"},
    {128, "Can't read file !"},
    {132, "Map file not created !"},
    {134, "Fail in mapping view of the Map File object !"},
    {145, "Preparing greyscale template..."},
    {146, "Progress object not created"},
    {151, "Set original size"},
    {152, "Puzzle"},
    {153, "Picture"},
    {155, "Too many pieces. The maximum number of pieces is"},
    {158, "A puzzle cannot have less than 2 pieces"},
    {159, "Cannot remake a zoomed puzzle"},
    {163, "Do you wish to unlock all  pieces"},
    {167, "Preparing pieces..."},
    {168, "Size"},
    {174, "Timer already started"},
    {176, "An unknown error has occured !"},
    {177, "Pieces"},
    {178, "There are no free boxes"},
    {179, "String not loaded"},
    {181, "Do you wish to rotate pieces randomly"},
};

// The binary search relies on this order, so an entry added out of place stops the build instead
// of making lookups miss. Equal ids would pass, and the lookup would then find the first of them.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));

} // namespace

const char* LoadString(int id) {
    // Gives the first entry whose id is not below the wanted one, which need not be a match: 9
    // lands on entry 92.
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const Entry& e, int key) { return e.id < key; });
    // The end test must come first, since an id above 181 leaves no entry to read. A gap such as 9
    // fails the second test and gives the empty text.
    return it != std::end(kStrings) && it->id == id ? it->text : "";
}

std::string LoadString(int id, int bufferSize) {
    // A size of 1 has room for the terminator alone. Returning here also keeps bufferSize - 1
    // positive below; from 0 or less it would turn into a huge size_t and nothing would be cut.
    if (bufferSize <= 1) return std::string();
    std::string text = LoadString(id);
    // With a bufferSize of 5, "Puzzle" is cut to the 4 characters "Puzz".
    if (text.size() > size_t(bufferSize - 1)) text.resize(size_t(bufferSize - 1));
    return text;
}
