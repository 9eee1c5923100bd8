// The string table, the compiled-in sounds, bitmaps and icon, and the BMP decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/resource_files.h"
#include "resources/resource_data.h"
#include "resources/strings.h"

namespace {

// Reads two bytes, low byte first. The cast to uint8_t comes before widening because char may be
// signed, and a byte such as 0x80 would otherwise set all the upper bits. Bytes 40 1F give 0x1F40,
// or 8000. Nothing checks the range, so callers must make sure that at + 1 is inside the view.
uint32_t U16(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
// U16 returns uint32_t, so shifting the high half by 16 stays in unsigned arithmetic even when its
// top bit is set.
uint32_t U32(std::string_view b, size_t at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}
// PNG stores its integers high byte first, unlike the RIFF fields read by U16 and U32.
uint32_t U32BigEndian(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

// ---- The string table -------------------------------------------------------------

struct StringCase {
    int id;
    const char* text;
};

const StringCase kStrings[] = {
    {1, "0009"},
    {2, "Piecewrighter"},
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

// Covers both forms of LoadString. The longest text here is far shorter than 128, so the sized
// form must return it uncut.
TEST(StringTable, EveryEntryHasItsExactText) {
    for (const StringCase& c : kStrings) {
        EXPECT_STREQ(LoadString(c.id), c.text) << "string " << c.id;
        EXPECT_EQ(LoadString(c.id, 128), c.text) << "string " << c.id;
    }
}

TEST(StringTable, NumbersWithoutAnEntryLoadEmpty) {
    // 9 and 10 are asked for and must be empty; 90 and 130 are error codes without text.
    for (int id : {-1, 0, 3, 9, 10, 90, 130, 175, 180, 182, 5206, 65535}) {
        // EXPECT_STREQ tells a null pointer from "", so an unknown number has to yield a real
        // empty string.
        EXPECT_STREQ(LoadString(id), "") << "string " << id;
        EXPECT_EQ(LoadString(id, 40), "") << "string " << id;
    }
}

// The size counts the terminator, so a size of n keeps at most n - 1 characters: 20 leaves the 19
// of "Fail in mapping vie". Zero and negative sizes must give an empty string.
TEST(StringTable, BufferSizeCutsLikeAFixedBuffer) {
    struct Case {
        int id, bufferSize;
        const char* expected;
    } cases[] = {
        {2, 14, "Piecewrighter"}, // exactly the text and its terminator
        {2, 13, "Piecewrighte"},
        {2, 2, "P"},
        {2, 1, ""},
        {2, 0, ""},
        {2, -5, ""},
        {134, 20, "Fail in mapping vie"},
        {176, 128, "An unknown error has occured !"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadString(c.id, c.bufferSize), c.expected)
            << "string " << c.id << " in " << c.bufferSize;
}

// ---- Sounds -----------------------------------------------------------------------

struct WaveFormat {
    int format = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    // Points into the bytes given to ParseWave and is valid only as long as they are.
    std::string_view data;
};

// Walks the RIFF chunks; false when the file is not a well-formed WAVE.
bool ParseWave(std::string_view b, WaveFormat& out) {
    // The length test must come first, since it keeps the substr calls and the size read below
    // within the file.
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return false;
    // The RIFF size leaves out its own 8-byte header, so a truncated file or one with extra bytes
    // at the end is rejected.
    if (U32(b, 4) != b.size() - 8) return false;
    bool haveFormat = false, haveData = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        std::string_view id = b.substr(at, 4);
        const size_t size = U32(b, at + 4);
        // Written as a subtraction so that a huge size cannot wrap around. The loop condition has
        // already ensured that at + 8 does not exceed the file size.
        if (size > b.size() - at - 8) return false;
        // The fields below reach 16 bytes into the chunk body. A shorter format chunk is passed
        // over and leaves haveFormat false.
        if (id == "fmt " && size >= 16) {
            out.format = int(U16(b, at + 8));
            out.channels = int(U16(b, at + 10));
            out.rate = int(U32(b, at + 12));
            out.byteRate = int(U32(b, at + 16));
            out.blockAlign = int(U16(b, at + 20));
            out.bits = int(U16(b, at + 22));
            haveFormat = true;
        } else if (id == "data") {
            out.data = b.substr(at + 8, size);
            haveData = true;
        }
        // Chunks are padded to an even length, but the pad byte is not counted in size: a 5-byte
        // body advances by 8 + 5 + 1 = 14. Unrecognised chunks are skipped the same way.
        at += 8 + size + (size & 1);
    }
    return haveFormat && haveData;
}

TEST(Sounds, EachWaveIsMono8BitPcmOfItsRateAndLength) {
    struct Case {
        int id, rate;
        double seconds;
    } cases[] = {
        {5206, 8000, 2.36}, {5207, 11025, 0.10}, {5208, 11025, 0.23},
        {5210, 8000, 0.71}, {5211, 8000, 2.24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WaveFormat wave;
        ASSERT_TRUE(ParseWave(WaveResource(c.id), wave));
        EXPECT_EQ(wave.format, 1); // PCM
        EXPECT_EQ(wave.channels, 1);
        EXPECT_EQ(wave.bits, 8);
        EXPECT_EQ(wave.rate, c.rate);
        // With one channel of one byte per sample, bytes per second equal samples per second.
        EXPECT_EQ(wave.byteRate, c.rate);
        EXPECT_EQ(wave.blockAlign, 1);
        // One byte is one sample, so the byte count divided by the rate is the duration, accepted
        // within 10 percent. At 8000 Hz, 2.36 seconds means 18880 bytes, give or take 1888.
        EXPECT_NEAR(double(wave.data.size()) / c.rate, c.seconds, c.seconds * 0.1);

        // Audible, below full scale, and starting and ending at rest so that it does
        // not click.
        int peak = 0;
        // 8-bit PCM is unsigned with silence at 128. A peak below 127 therefore keeps the samples
        // between 2 and 254.
        for (char s : wave.data)
            peak = std::max(peak, std::abs(int(uint8_t(s)) - 128));
        EXPECT_GT(peak, 32);
        EXPECT_LT(peak, 127);
        // front() and back() are undefined on an empty view, so this has to stop the test before
        // they are reached.
        ASSERT_FALSE(wave.data.empty());
        EXPECT_LE(std::abs(int(uint8_t(wave.data.front())) - 128), 4);
        EXPECT_LE(std::abs(int(uint8_t(wave.data.back())) - 128), 4);
    }
}

// 5209 is a gap inside the range of sound numbers, while 5205 and 5212 lie just outside it.
TEST(Sounds, OtherNumbersHaveNoWave) {
    for (int id : {5209, 5205, 5212, 0, -1})
        EXPECT_TRUE(WaveResource(id).empty()) << id;
}

TEST(ResourceFiles, BytesAreStableAndSharedAcrossThreads) {
    EXPECT_TRUE(ResourceBytes(":/sounds/5209.wav").empty());
    EXPECT_TRUE(ResourceBytes(":/sounds").empty()); // a folder, not a file
    EXPECT_TRUE(ResourceBytes("").empty());

    const std::string_view first = ResourceBytes(":/images/mask.bmp");
    ASSERT_FALSE(first.empty());
    // Owns its bytes, so the final comparison can show whether the shared storage changed.
    const std::string copy(first);
    // Sized before any thread starts, so the captured references stay valid. Each thread writes
    // only its own element, which needs no lock.
    std::vector<std::string_view> seen(4);
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back([&s] { s = ResourceBytes(":/images/mask.bmp"); });
    // All threads must be joined before seen is read.
    for (auto& t : threads)
        t.join();
    // Compares addresses, not contents: every look-up has to return the same storage.
    for (std::string_view s : seen)
        EXPECT_EQ(s.data(), first.data());
    EXPECT_EQ(first, copy); // unchanged by the later look-ups
}

TEST(Icon, MainIconIsA32AndA16PngWithAlpha) {
    const std::vector<std::string_view> paths = MainIconPaths();
    // Fatal on purpose, because the loop uses the path index on the two-element sizes array. The
    // order matters too: the 32-pixel icon comes first.
    ASSERT_EQ(paths.size(), 2u);
    const uint32_t sizes[] = {32, 16};
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(std::string(paths[i]));
        const std::string_view png = ResourceBytes(paths[i]);
        // 33 bytes hold the 8-byte signature and the whole 25-byte IHDR chunk, which covers every
        // offset read below.
        ASSERT_GE(png.size(), 33u);
        EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // Width is at offset 16 and height at 20, right after the signature, chunk length and
        // chunk type.
        EXPECT_EQ(U32BigEndian(png, 16), sizes[i]);
        EXPECT_EQ(U32BigEndian(png, 20), sizes[i]);
        EXPECT_EQ(int(png[24]), 8); // bits per channel
        EXPECT_EQ(int(png[25]), 6); // RGBA
    }
}

} // namespace
