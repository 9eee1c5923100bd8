// Fuzz target: whole program files through the container parser. Whatever it accepts must
// be a record that the writer gives back byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "formats/container_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    PuzzleRecord record;
    ContainerPlace place;
    if (ParseContainer(file, record, &place) != ContainerStatus::Ok) return 0;

    std::vector<uint8_t> written;
    if (!WriteRecord(record, written) || place.recordOffset + written.size() > size ||
        !std::equal(written.begin(), written.end(), data + place.recordOffset))
        std::abort();

    return 0;
}
