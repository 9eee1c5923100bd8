// The settings file: defaults, integer reading, writes that keep the rest of the file,
// files we refuse to touch, and the path that follows the current directory.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "services/settings.h"
#include "tests/hooks/platform.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every test runs in a fresh temporary directory made the current one.
class SettingsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.Enter("settings"));
        directory = tempDir.Path();
    }
    void TearDown() override { tempDir.Leave(); }
    fs::path File() const { return directory / "puzzle.ini"; }

    TempDir tempDir;
    fs::path directory;
};

TEST_F(SettingsTest, WithoutFileEveryReadGivesItsDefaultAndCreatesNothing) {
    EXPECT_EQ(ReadSetting(kSettingSize), 0);
    EXPECT_EQ(ReadSetting(kSettingSound), 1);
    EXPECT_EQ(ReadSetting(kSettingBackgroundColor.red), 128);
    EXPECT_EQ(ReadSetting(kSettingBackgroundColor.blue), 128);
    EXPECT_EQ(ReadSetting(kSettingCurvesColor.green), 0);
    EXPECT_EQ(ReadSetting(kSettingLastPieceColor.green), 255);
    EXPECT_EQ(ReadSetting(kSettingLastBoxColor.blue), 128);
    EXPECT_EQ(ReadSetting(kSettingFetchStep), 50);
    EXPECT_EQ(ReadSetting(kSettingGlideStep), 5);
    EXPECT_EQ(ReadSetting(kSettingAutoSolveMin), -5);
    EXPECT_EQ(ReadSetting(kSettingCustomColor, 15), 0);
    GrayscaleWeights weights = ReadGrayscaleWeights();
    EXPECT_EQ(weights.total, 9);
    EXPECT_EQ(ReadSettingString("Common", "name", 64, "fallback"), "fallback");
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(SettingsTest, IntegersReadLikeClassicProfileIntegers) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"-5", -5},    {"-1", -1},
        {"+7", 7},     {"\" 12\"", 12}, // quoted to keep the blank
        {"12abc", 12}, {"abc", 0},
        {"-", 0},      {"", 42}, // empty: the default
        {"   ", 42},   {"2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        WriteFile(File(), std::string("[AutoSolve]\nmin=") + c.value + "\n");
        EXPECT_EQ(ReadSettingInt("AutoSolve", "min", 42), c.expected) << "value: " << c.value;
    }
}

TEST_F(SettingsTest, SectionsAndKeysMatchWithoutRegardToCase) {
    WriteFile(File(), "[common]\nSOUND=0\n[BACKGROUND COLOR]\nR=7\n");
    EXPECT_EQ(ReadSetting(kSettingSound), 0);
    EXPECT_EQ(ReadSetting(kSettingBackgroundColor.red), 7);

    // A write finds the existing section and key instead of adding new ones.
    WriteSetting(kSettingSound, 1);
    std::string text = ReadFile(File());
    EXPECT_EQ(text.find("[Common]"), std::string::npos) << text;
    EXPECT_NE(text.find("SOUND=1"), std::string::npos) << text;
    EXPECT_EQ(ReadSetting(kSettingSound), 1);
}

TEST_F(SettingsTest, FirstWriteCreatesTheFileAndValuesReadBack) {
    WriteSetting(kSettingAutoSolveMin, -5);
    ASSERT_TRUE(fs::exists(File()));
    EXPECT_NE(ReadFile(File()).find("[AutoSolve]\nmin=-5\n"), std::string::npos);
    EXPECT_EQ(ReadSetting(kSettingAutoSolveMin), -5);

    WriteSetting(kSettingCustomColor, 3, 0x123456);
    EXPECT_NE(ReadFile(File()).find("cc3=1193046"), std::string::npos);
    EXPECT_EQ(ReadSetting(kSettingCustomColor, 3), 0x123456);
    EXPECT_EQ(ReadSetting(kSettingCustomColor, 4), 0);

    // One key serves both "Move" timers.
    WriteSetting(kSettingFetchStep, 20);
    EXPECT_EQ(ReadSetting(kSettingGlideStep), 20);
}

TEST_F(SettingsTest, GrayscaleTotalDefaultsToTheSumOfTheWeightsRead) {
    WriteFile(File(), "[Grascale weights]\nr=2\ng=4\nb=8\n");
    GrayscaleWeights weights = ReadGrayscaleWeights();
    EXPECT_EQ(weights.red + weights.green + weights.blue, 14);
    EXPECT_EQ(weights.total, 14);
    WriteFile(File(), "[Grascale weights]\nr=2\ng=4\nb=8\ntotal=10\n");
    EXPECT_EQ(ReadGrayscaleWeights().total, 10);
}

TEST_F(SettingsTest, WriteKeepsOtherSectionsKeysAndComments) {
    const std::string original = "; written by hand\n"
                                 "\n"
                                 "[Common]\n"
                                 "; about the size\n"
                                 "size=1\r\n"
                                 "fill = 0\n"
                                 "\n"
                                 "# the clock\n"
                                 "[Clock]\n"
                                 "max=3\n"
                                 "; the last words\n";
    WriteFile(File(), original);
    WriteSetting(kSettingSound, 0);          // new key in an existing section
    WriteSetting(kSettingClockMax, 9);       // existing key
    WriteSetting(kSettingAutoSolveStep, -3); // new section
    std::string text = ReadFile(File());
    for (const char* kept : {"; written by hand\n", "; about the size\nsize=1\n", "# the clock\n",
                             "[Clock]\n", "; the last words\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << "lost: " << kept << "\nin:\n" << text;
    EXPECT_EQ(ReadSetting(kSettingSize), 1);
    EXPECT_EQ(ReadSetting(kSettingFill), 0);
    EXPECT_EQ(ReadSetting(kSettingSound), 0);
    EXPECT_EQ(ReadSetting(kSettingClockMax), 9);
    EXPECT_EQ(ReadSetting(kSettingAutoSolveStep), -3);

    // Writing the same again changes nothing: comments are not repeated or moved.
    WriteSetting(kSettingClockMax, 9);
    EXPECT_EQ(ReadFile(File()), text);
}

TEST_F(SettingsTest, GarbledFileReadsAsEmptyAndIsNeverWritten) {
    const std::string good = "[Common]\nsound=0\n";
    const std::string garbage[] = {
        "some words\n",                  // neither comment, section nor key
        std::string("x=1\n\0y=2\n", 10), // a NUL byte
        "[Clock\nmax=3\n",               // unterminated section
        "[Clock] max=3\n",               // text after the section
        "=5\n",                          // a value without a key
        "[COMMON]\nsize=1\n",            // a section given twice
        "; about\n[]\nsize=1\n",         // a section without a name, which moves on a write
        "[ \t]\n",                       // the same with blanks
        "SOUND=1\n",                     // a key given twice
    };
    for (const std::string& tail : garbage) {
        WriteFile(File(), good + tail);
        EXPECT_EQ(ReadSetting(kSettingSound), 1) << tail;
        WriteSetting(kSettingSound, 0);
        WriteSetting(kSettingClockMax, 5);
        EXPECT_EQ(ReadFile(File()), good + tail);
    }
}

TEST_F(SettingsTest, UnreadableFileReadsAsEmptyAndSurvivesAWrite) {
    // Things in the file's place that exist but cannot be read as a file, even by root.
    fs::create_directory(File());
    WriteFile(File() / "inside", "kept");
    EXPECT_EQ(ReadSetting(kSettingScrollBarSize), 15);
    WriteSetting(kSettingScrollBarSize, 20);
    EXPECT_EQ(ReadFile(File() / "inside"), "kept");
    fs::remove_all(File());

    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    EXPECT_EQ(ReadSetting(kSettingScrollBarSize), 15); // and does not wait for a writer
    WriteSetting(kSettingScrollBarSize, 20);
    EXPECT_TRUE(fs::is_fifo(File()));
}

TEST_F(SettingsTest, EachCurrentDirectoryHasItsOwnFile) {
    EXPECT_EQ(settingsPath(), (fs::current_path() / "puzzle.ini").string());
    WriteSetting(kSettingClockMax, 4);
    fs::create_directory(directory / "other");
    fs::current_path(directory / "other");
    EXPECT_EQ(settingsPath(), (directory / "other" / "puzzle.ini").string());
    EXPECT_EQ(ReadSetting(kSettingClockMax), 1);
    WriteSetting(kSettingClockMax, 6);
    EXPECT_TRUE(fs::exists(directory / "other" / "puzzle.ini"));
    fs::current_path(directory);
    EXPECT_EQ(ReadSetting(kSettingClockMax), 4);
}

TEST_F(SettingsTest, DirectoryOf260CharactersOrMoreUsesTheBareName) {
    const std::string base = fs::current_path().string();
    ASSERT_LT(base.size(), 200u);
    for (size_t length : {259u, 260u, 400u}) {
        // A name may not exceed 255 characters, so the longest directory nests two.
        fs::path deep = length < 300 ? fs::path(base) / std::string(length - base.size() - 1, 'd')
                                     : fs::path(base) / std::string(150, 'e') /
                                           std::string(length - base.size() - 152, 'e');
        ASSERT_EQ(deep.string().size(), length);
        fs::create_directories(deep);
        fs::current_path(deep);
        std::string expected = length < 260 ? (deep / "puzzle.ini").string() : "puzzle.ini";
        EXPECT_EQ(settingsPath(), expected) << length;
        // The bare name still means this directory's file.
        WriteSetting(kSettingClockMax, int(length));
        EXPECT_EQ(ReadSetting(kSettingClockMax), int(length));
        EXPECT_TRUE(fs::exists(deep / "puzzle.ini"));
        fs::current_path(base);
    }
}

TEST_F(SettingsTest, StringsAreCutToTheBuffer) {
    WriteFile(File(), "[Common]\nname=abcdef\n");
    EXPECT_EQ(ReadSettingString("Common", "name", 64, "x"), "abcdef");
    EXPECT_EQ(ReadSettingString("Common", "name", 4, "x"), "abc");
    EXPECT_EQ(ReadSettingString("Common", "name", 1, "x"), "");
    EXPECT_EQ(ReadSettingString("Common", "none", 3, "default"), "de");
}

TEST_F(SettingsTest, ScrollBarSizeIsClampedToWhatABarCanBe) {
    const std::pair<const char*, int> cases[] = {
        {"15", 15},           {"0", 0},       {"256", 256},          {"257", 256},
        {"2147483647", 256},  {"-1", 0},      {"-2147483648", 0},    {"99999999999", 256},
    };
    for (const auto& [text, size] : cases) {
        WriteFile(File(), std::string("[Scroll Bar]\nsize=") + text + "\n");
        EXPECT_EQ(ReadSetting(kSettingScrollBarSize), size) << text;
    }
    fs::remove(File());
    EXPECT_EQ(ReadSetting(kSettingScrollBarSize), 15);
}

// Every key of the file and what it reads as, through the profile functions.
std::map<std::string, std::optional<std::string>> ReadEach(
    const std::string& path, const std::vector<std::pair<std::string, std::string>>& names) {
    std::map<std::string, std::optional<std::string>> values;
    for (const auto& [section, key] : names)
        values[section + "/" + key] = ReadProfileString(path, section, key);
    return values;
}

TEST_F(SettingsTest, WritesKeepEveryValueAsItReads) {
    // Values that lose or gain quotes, or blanks, if written back as read.
    WriteFile(File(), "[Q]\n"
                      "q3=\"\"\"x\"\"\"\n"
                      "q2=\"\"x\"\"\n"
                      "q1=\"x\"\n"
                      "empty=\"\"\n"
                      "four=\"\"\"\"\n"
                      "lone=\"\n"
                      "inner=a\"b\"c\n"
                      "head=\"x\n"
                      "tail=x\"\n"
                      "padded=\"  x  \"\n"
                      "quoted padded=\" \"x\" \"\n");
    const std::string path = File().string();
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Q", "q3"},   {"Q", "q2"},   {"Q", "q1"},   {"Q", "empty"},  {"Q", "four"},
        {"Q", "lone"}, {"Q", "inner"}, {"Q", "head"}, {"Q", "tail"}, {"Q", "padded"},
        {"Q", "quoted padded"}};
    const auto before = ReadEach(path, names);
    EXPECT_EQ(before.at("Q/q3"), "\"\"x\"\"");
    EXPECT_EQ(before.at("Q/q1"), "x");
    EXPECT_EQ(before.at("Q/padded"), "  x  ");
    for (int write = 0; write < 3; ++write) {
        ASSERT_TRUE(WriteProfileString(path, "Other", "n", std::to_string(write)));
        EXPECT_EQ(ReadEach(path, names), before) << "after write " << write << ":\n"
                                                 << ReadFile(File());
    }
    // And a value written reads back as given, whatever quotes it has.
    for (const std::string value : {"\"x\"", "\"\"", "\" padded \"", "\"", "x\"y"}) {
        ASSERT_TRUE(WriteProfileString(path, "Q", "new", value));
        EXPECT_EQ(ReadProfileString(path, "Q", "new"), value);
        EXPECT_EQ(ReadEach(path, names), before);
    }
}

TEST_F(SettingsTest, WritesKeepAByteOrderMarkAndWhatOneAfterBlanksBelongsTo) {
    const std::string bom = "\xEF\xBB\xBF";
    WriteFile(File(), bom + "[Common]\nsound=0\n");
    WriteSetting(kSettingClockMax, 7);
    EXPECT_EQ(ReadFile(File()).substr(0, 3), bom);
    EXPECT_EQ(ReadSetting(kSettingSound), 0);
    EXPECT_EQ(ReadSetting(kSettingClockMax), 7);

    // Not at the very start the same bytes are part of the first key's name.
    const std::string path = File().string();
    for (const std::string lead : {"\n", "\t", "\n\n  \t"}) {
        SCOPED_TRACE(testing::PrintToString(lead));
        WriteFile(File(), lead + bom + "key=1\n[Common]\nsound=0\n");
        ASSERT_EQ(ReadProfileString(path, "", bom + "key"), "1");
        ASSERT_EQ(ReadProfileString(path, "", "key"), std::nullopt);
        for (int write = 0; write < 2; ++write) {
            WriteSetting(kSettingClockMax, write);
            EXPECT_EQ(ReadProfileString(path, "", bom + "key"), "1") << ReadFile(File());
            EXPECT_EQ(ReadProfileString(path, "", "key"), std::nullopt) << ReadFile(File());
            EXPECT_EQ(ReadSetting(kSettingSound), 0);
        }
    }
}

TEST_F(SettingsTest, AChangedFileIsSeenAndAnUnchangedOneIsNotParsedAgain) {
    auto rewriteInPlace = [&](const std::string& text) {
        std::ofstream out(File(), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(0);
        out << text; // same inode, same size
    };
    struct Change {
        const char* name;
        std::function<void()> make;
        int expected;
    };
    const Change changes[] = {
        {"rewritten in place, same size", [&] { rewriteInPlace("[Clock]\nmax=2\n"); }, 2},
        {"same size, modification time put back",
         [&] {
             struct stat st {};
             ASSERT_EQ(stat(File().c_str(), &st), 0);
             rewriteInPlace("[Clock]\nmax=3\n");
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, File().c_str(), times, 0), 0);
         },
         3},
        {"longer", [&] { WriteFile(File(), "[Clock]\nmax=44\n"); }, 44},
        {"replaced by another file",
         [&] {
             WriteFile(directory / "new.ini", "[Clock]\nmax=5\n");
             fs::rename(directory / "new.ini", File());
         },
         5},
        {"written by us", [&] { WriteSetting(kSettingClockMax, 6); }, 6},
        {"removed", [&] { fs::remove(File()); }, 1},
        {"made again", [&] { WriteFile(File(), "[Clock]\nmax=8\n"); }, 8},
    };
    WriteFile(File(), "[Clock]\nmax=1\n");
    EXPECT_EQ(ReadSetting(kSettingClockMax), 1);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        EXPECT_EQ(ReadSetting(kSettingClockMax), change.expected);
        // Reads of the unchanged file reuse the parse.
        const unsigned long parses = ProfileParseCount();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ReadSetting(kSettingClockMax), change.expected);
        EXPECT_EQ(ProfileParseCount(), parses);
    }
    // Another file in between is parsed, and the first again after it.
    const unsigned long parses = ProfileParseCount();
    WriteFile(directory / "other.ini", "[Clock]\nmax=9\n");
    EXPECT_EQ(ReadProfileString((directory / "other.ini").string(), "Clock", "max"), "9");
    EXPECT_EQ(ReadSetting(kSettingClockMax), 8);
    EXPECT_EQ(ProfileParseCount(), parses + 2);
}

// A write parses the file at most once, and the reads after it find it parsed; a write of
// the value the file holds leaves the file alone.
TEST_F(SettingsTest, AWriteParsesAtMostOnceAndAnUnchangedValueIsNotWritten) {
    struct Case {
        const char* name;
        bool readBefore; // the file as it is was read (and parsed) before the write
        int value;
        unsigned long parses; // by the write and the reads after it
        bool rewritten;
    };
    const Case cases[] = {
        {"read before, a new value", true, 5, 0, true},
        {"not read before, a new value", false, 5, 1, true},
        {"read before, the value it holds", true, 7, 0, false},
        {"not read before, the value it holds", false, 7, 1, false},
    };
    const std::string initial = "; colours\n[Clock]\nmax=7\n[Other]\nkey=\"\"quoted\"\"\n; end\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(directory / "other.ini", "[Clock]\nmax=1\n");
        WriteFile(File(), initial);
        // A file read last that is not this one.
        EXPECT_EQ(ReadProfileString((directory / "other.ini").string(), "Clock", "max"), "1");
        if (c.readBefore) {
            EXPECT_EQ(ReadSetting(kSettingClockMax), 7);
        }
        struct stat before {};
        ASSERT_EQ(stat(File().c_str(), &before), 0);
        const unsigned long parses = ProfileParseCount();
        WriteSetting(kSettingClockMax, c.value);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ReadSetting(kSettingClockMax), c.value);
            EXPECT_EQ(ReadSettingString("Other", "key", 20, ""), "\"quoted\"");
        }
        EXPECT_EQ(ProfileParseCount() - parses, c.parses);
        struct stat after {};
        ASSERT_EQ(stat(File().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.rewritten);
        const std::string text = ReadFile(File());
        EXPECT_EQ(text == initial, !c.rewritten) << text;
        EXPECT_TRUE(text.ends_with("; end\n")) << text;
        // A second write from the text kept by the first keeps the trailing comment too.
        WriteSetting(kSettingClockMax, 9);
        EXPECT_EQ(ReadSetting(kSettingClockMax), 9);
        const std::string again = ReadFile(File());
        EXPECT_TRUE(again.ends_with("\n; end\n")) << again;
        EXPECT_EQ(again.find("; end"), again.rfind("; end")) << again;
    }
}

// Reads on the timer thread beside writes on the UI thread: the parse kept is the lock's.
TEST_F(SettingsTest, ReadsOnAnotherThreadBesideWritesSeeWholeValues) {
    WriteSetting(kSettingFetchStep, 0);
    std::thread reader([] {
        for (int i = 0; i < 200; ++i) {
            const int step = ReadSetting(kSettingFetchStep);
            ASSERT_TRUE(step >= 0 && step < 200) << step;
        }
    });
    for (int i = 1; i < 200; ++i)
        WriteSetting(kSettingFetchStep, i);
    reader.join();
}

// Qt's X event thread receives the descriptor of each shared-memory image through libxcb's
// recvmsg, and Qt's X plugin, whose calls ThreadSanitizer is told to ignore, closes it: the
// sanitizer never learns that the number is free again. The timer thread that then opens
// the settings file under that number shares nothing with the X thread, and must go
// unreported. Here the close and the word that it is done are system calls the sanitizer
// does not see either. Run under ThreadSanitizer.
TEST_F(SettingsTest, ATimerThreadReadAfterTheXThreadsUnseenCloseOfAReceivedDescriptor) {
    WriteSetting(kSettingFetchStep, 7);
    int sockets[2], done[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    ASSERT_EQ(pipe(done), 0);
    auto message = [](char& byte, iovec& data, char* control, size_t size) {
        msghdr m{};
        data = {&byte, 1};
        m.msg_iov = &data;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = size;
        return m;
    };
    const int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(passed, 0);
    char byte = 'x';
    iovec data;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr sent = message(byte, data, control, sizeof control);
    cmsghdr* rights = CMSG_FIRSTHDR(&sent);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &passed, sizeof passed);
    ASSERT_EQ(sendmsg(sockets[0], &sent, 0), 1);
    close(passed); // the lowest free number: the receiver gets it, the settings read after it

    std::thread xThread([&] {
        char got;
        iovec into;
        alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
        msghdr m = message(got, into, space, sizeof space);
        int received = -1;
        if (recvmsg(sockets[1], &m, 0) == 1 && CMSG_FIRSTHDR(&m))
            std::memcpy(&received, CMSG_DATA(CMSG_FIRSTHDR(&m)), sizeof received);
        if (received >= 0) syscall(SYS_close, received);
        syscall(SYS_write, done[1], &received, sizeof received);
    });
    int received = -1;
    ASSERT_EQ(syscall(SYS_read, done[0], &received, sizeof received), long(sizeof received));
    EXPECT_EQ(received, passed);
    int step = 0;
    std::thread timerThread([&step] { step = ReadSetting(kSettingFetchStep); });
    timerThread.join();
    xThread.join();
    EXPECT_EQ(step, 7);
    for (int fd : {sockets[0], sockets[1], done[0], done[1]})
        close(fd);
}

TEST(ProfileTest, WritesThatCouldNotReadBackAreRefused) {
    const std::string path = (fs::temp_directory_path() / "profile-refused.ini").string();
    fs::remove(path);
    EXPECT_FALSE(WriteProfileString(path, "A", "k", "line\nbreak"));
    EXPECT_FALSE(WriteProfileString(path, "A]", "k", "v"));
    EXPECT_FALSE(WriteProfileString(path, "A", "k=2", "v"));
    EXPECT_FALSE(WriteProfileString(path, "A", ";k", "v"));
    EXPECT_FALSE(WriteProfileString(path, "A", "", "v"));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(WriteProfileString(path, "A", "k", "  padded  "));
    EXPECT_EQ(ReadProfileString(path, "a", "K"), "  padded  ");
    fs::remove(path);
}

} // namespace
