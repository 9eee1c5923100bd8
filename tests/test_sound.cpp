// Sounds: reading WAVE files, and playing them through a private sound server that the
// suite starts (a null sink, so nothing is heard), and without any server at all.
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/audio.h"
#include "platform/ui.h"
#include "services/sound.h"
#include "tests/hooks/platform.h"

namespace fs = std::filesystem;

// Results by name in failure messages.
void PrintTo(PlayResult result, std::ostream* out) {
    // Indexed by the enumerator's value, so the names must stand in the order in which PlayResult
    // declares its values.
    const char* names[] = {"Played", "Stopped", "NoServer", "Unplayable"};
    *out << names[int(result)];
}

namespace {

// Shifts put the low byte first whatever the host's byte order: 1000, which is 0x3E8, becomes E8
// 03 00 00. The braces build the string from a list of chars, so zero bytes are kept.
std::string Little32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string Little16(uint16_t v) {
    return {char(v), char(v >> 8)};
}

// One RIFF chunk, padded to an even size; declared overrides the size written.
std::string Chunk(const std::string& id, const std::string& body,
                  std::optional<uint32_t> declared = std::nullopt) {
    // The size field counts neither the 8-byte header nor the pad: "abc" declares 3 but takes 8 +
    // 3 + 1 = 12 bytes. An override changes only the field, never the bytes that follow, which is
    // how a chunk can claim more than it holds.
    std::string chunk = id + Little32(declared.value_or(uint32_t(body.size()))) + body;
    return body.size() % 2 ? chunk + '\0' : chunk;
}

// The body is 16 bytes, 24 with the chunk header. Bytes per second are derived from the arguments,
// so 44100 Hz with 4-byte frames gives 176400.
std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                   uint16_t bits) {
    return Chunk("fmt ", Little16(tag) + Little16(channels) + Little32(rate) +
                             Little32(rate * blockAlign) + Little16(blockAlign) + Little16(bits));
}

// The size covers "WAVE" and the chunks but not the first 8 bytes. A 24-byte format and a 108-byte
// data chunk give 136 in a file of 144 bytes.
std::string Riff(const std::string& chunks, std::optional<uint32_t> declared = std::nullopt) {
    return "RIFF" + Little32(declared.value_or(uint32_t(4 + chunks.size()))) + "WAVE" + chunks;
}

// An unsigned 8-bit mono tone.
std::string ToneWave(int rate, double seconds) {
    std::string samples;
    // 128 is silence in unsigned 8-bit samples, and a swing of 90 stays within 38 to 218, so the
    // cast never wraps. 8000 Hz for 0.1 seconds makes 800 samples.
    for (int i = 0; i < int(rate * seconds); ++i)
        samples += char(uint8_t(128 + 90 * std::sin(i * 2 * M_PI * 440 / rate)));
    return Riff(Format(1, 1, uint32_t(rate), 1, 8) + Chunk("data", samples));
}

TEST(WaveTest, ReadsPcmAndRejectsMalformedBytes) {
    const std::string mono = Format(1, 1, 8000, 1, 8);
    const std::string data100 = Chunk("data", std::string(100, '\x80'));
    std::string unpadded = Riff(mono + Chunk("data", std::string(7, '\x80')));
    unpadded.pop_back(); // the pad byte of the last chunk may be missing
    // With its pad the form declared 44 of 52 bytes. After the pad is dropped the file has 51, so
    // the field must say 43; otherwise this would be a RIFF longer than the file, which is
    // rejected.
    unpadded.replace(4, 4, Little32(uint32_t(unpadded.size() - 8)));
    struct Case {
        const char* name;
        std::string bytes;
        size_t sampleBytes; // 0: rejected
    };
    // Sizes are what remains after parsing: 10 bytes of 4-byte stereo frames leave 8. For the
    // short format, substr(8, 14) strips the chunk header of mono and keeps 14 of the 16 body
    // bytes.
    const Case cases[] = {
        {"8-bit mono", Riff(mono + data100), 100},
        {"16-bit stereo, part frame dropped",
         Riff(Format(1, 2, 44100, 4, 16) + Chunk("data", std::string(10, '\0'))), 8},
        {"odd chunk skipped with its pad", Riff(mono + Chunk("LIST", "abc") + data100), 100},
        {"data before format", Riff(data100 + mono), 100},
        {"missing pad at the end", unpadded, 7},
        {"bytes after the RIFF form", Riff(mono + data100) + "tail", 100},
        {"empty", "", 0},
        {"not RIFF", "RIFX" + Riff(mono + data100).substr(4), 0},
        {"not WAVE", Riff(mono + data100).replace(8, 4, "AVI "), 0},
        {"RIFF longer than the file", Riff(mono + data100, 4000), 0},
        {"chunk longer than the RIFF", Riff(mono + Chunk("data", std::string(100, 'x'), 1000)), 0},
        {"stray bytes after the last chunk", Riff(mono + data100 + "xyz"), 0},
        {"float samples", Riff(Format(3, 1, 8000, 4, 32) + data100), 0},
        {"24-bit", Riff(Format(1, 1, 8000, 3, 24) + data100), 0},
        {"three channels", Riff(Format(1, 3, 8000, 3, 8) + data100), 0},
        {"block size wrong", Riff(Format(1, 1, 8000, 2, 8) + data100), 0},
        {"rate 0", Riff(Format(1, 1, 0, 1, 8) + data100), 0},
        {"short format", Riff(Chunk("fmt ", mono.substr(8, 14)) + data100), 0},
        {"no format", Riff(data100), 0},
        {"no data", Riff(mono), 0},
        {"no frames", Riff(mono + Chunk("data", "")), 0},
    };
    for (const Case& c : cases) {
        // A fresh sound for each case, so a rejected file must leave the samples empty and nothing
        // carries over from the case before.
        WaveSound sound;
        EXPECT_EQ(ParseWave(c.bytes, sound), c.sampleBytes != 0) << c.name;
        EXPECT_EQ(sound.samples.size(), c.sampleBytes) << c.name;
    }
    WaveSound sound;
    ASSERT_TRUE(ParseWave(Riff(Format(1, 2, 22050, 4, 16) + data100), sound));
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sampleRate, 22050);
    EXPECT_EQ(sound.bitsPerSample, 16);
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    // The old value is copied because the pointer from getenv may not survive the setenv that
    // follows. The variable's name is kept only as a pointer and must outlive this object. A value
    // of nullopt unsets the variable.
    ScopedEnv(const char* variable, const std::optional<std::string>& value) : name(variable) {
        if (const char* old = std::getenv(variable)) previous = old;
        Set(value);
    }
    // A variable that was not set before is unset again, not left empty.
    ~ScopedEnv() { Set(previous); }

  private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    std::optional<std::string> previous;
};

TEST(SoundWithoutServerTest, NothingPlaysAndNothingIsReported) {
    ClearTestScript();
    {
        ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pulse/native");
        EXPECT_EQ(PlayWaveData(ToneWave(8000, 0.1)), PlayResult::NoServer);
        EXPECT_FALSE(PlayWave(5207));
    }
    if (!fs::exists("/var/run/pulse/native")) { // the system-wide server's socket
        // With no server named, the client has to look in its default places, so the runtime
        // directory is pointed away from the user's own session, where a real server may be
        // running.
        ScopedEnv server("PULSE_SERVER", std::nullopt);
        ScopedEnv runtime("XDG_RUNTIME_DIR", fs::temp_directory_path().string());
        EXPECT_EQ(PlayWaveData(ToneWave(8000, 0.1)), PlayResult::NoServer);
    }
    EXPECT_FALSE(AudioPlaying());
    EXPECT_TRUE(ShownBoxes().empty());
}

std::optional<std::string> FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The bound is inclusive so that an empty last entry is still tried; min turns "no more
    // colons" into the end of the string. For "/usr/bin:/bin" start goes 0, 9, 14 and the loop
    // ends, 14 being past the length of 13.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = std::min(dirs.find(':', start), dirs.size());
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// Alive and not yet a zombie (this system may take its time to reap the daemon).
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // search is for the last one. The state letter follows it after one blank.
    size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// A sound server of our own with a null sink, started once for the suite.
class SoundServerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::optional<std::string> program = FindProgram("pulseaudio");
        if (!program) return;
        std::string pattern = (fs::temp_directory_path() / "sound-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so the pattern is the real directory name
        // only after this call.
        if (!mkdtemp(pattern.data())) return;
        directory = pattern;
        fs::create_directory(directory / "home");
        // The private home and runtime directory keep this server apart from the user's. -n skips
        // the default startup script, hence the explicit modules, and the idle time of -1 keeps
        // the server alive between tests. With -D the command returns once the daemon is launched,
        // and its exit status tells whether that worked.
        std::string command = "HOME='" + (directory / "home").string() + "' XDG_RUNTIME_DIR='" +
                              directory.string() + "' '" + *program +
                              "' -D -n --exit-idle-time=-1 --load=module-null-sink"
                              " --load=module-native-protocol-unix 2>'" +
                              (directory / "server.log").string() + "'";
        started = std::system(command.c_str()) == 0;
        serverEnv.emplace("PULSE_SERVER", "unix:" + (directory / "pulse" / "native").string());
    }
    static void TearDownTestSuite() {
        serverEnv.reset();
        if (directory.empty()) return;
        pid_t pid = 0;
        std::ifstream(directory / "pulse" / "pid") >> pid;
        // A missing or unreadable pid file leaves 0, which must not reach kill, where it would
        // signal the whole process group of the tests. The wait lasts at most about 5 seconds and
        // lets the daemon finish with the directory before it is removed.
        if (pid > 0 && kill(pid, SIGTERM) == 0)
            for (int i = 0; i < 500 && Running(pid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fs::remove_all(directory);
        directory.clear();
    }
    void SetUp() override {
        // Only a missing program skips the test. If the program exists but the directory or the
        // server could not be made, started is still false and the assertion below fails.
        if (directory.empty() && !FindProgram("pulseaudio"))
            GTEST_SKIP() << "no pulseaudio program";
        ASSERT_TRUE(started) << "the test sound server did not start; see its log in " << directory;
        ClearTestScript();
    }

    // Plays a long tone on another thread and returns once it is under way.
    static std::thread PlayLongTone(std::atomic<PlayResult>& result) {
        // The thread writes through the reference, so the caller must keep result alive and join
        // the thread before reading it. Waiting for AudioPlaying makes sure that a stop which
        // follows meets a sound already under way.
        std::thread player([&result] { result = PlayWaveData(ToneWave(8000, 10.0)); });
        while (!AudioPlaying())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return player;
    }

    static inline fs::path directory;
    static inline bool started = false;
    static inline std::optional<ScopedEnv> serverEnv;
};

TEST_F(SoundServerTest, SoundPlaysToItsEnd) {
    EXPECT_EQ(PlayWaveData(ToneWave(8000, 0.2)), PlayResult::Played);
    EXPECT_FALSE(AudioPlaying());
    EXPECT_TRUE(PlayWave(5207)); // the join sound of the program
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(SoundServerTest, StopSoundFromAnotherThreadEndsALongSound) {
    // Starts as Played, so Stopped can only have come from the player thread.
    std::atomic<PlayResult> result{PlayResult::Played};
    std::thread player = PlayLongTone(result);
    StopSound();
    player.join();
    EXPECT_EQ(result, PlayResult::Stopped);
    EXPECT_FALSE(AudioPlaying());
}

TEST_F(SoundServerTest, PlayWaveCutsShortTheSoundPlaying) {
    std::atomic<PlayResult> result{PlayResult::Played};
    std::thread player = PlayLongTone(result);
    // The new sound does not wait for the 10-second tone: the tone's own call returns Stopped,
    // while this one still succeeds.
    EXPECT_TRUE(PlayWave(5210));
    player.join();
    EXPECT_EQ(result, PlayResult::Stopped);
}

TEST_F(SoundServerTest, WhatCannotBePlayedPlaysNothing) {
    // The explicit length keeps the zero bytes of the size field. The form is well made, its size
    // of 4 covering just "WAVE", but it has neither format nor data.
    EXPECT_EQ(PlayWaveData(std::string("RIFF\x04\0\0\0WAVE", 12)), PlayResult::Unplayable);
    EXPECT_FALSE(PlayWave(5209)); // there is no such sound
    EXPECT_TRUE(ShownBoxes().empty());
}

} // namespace
