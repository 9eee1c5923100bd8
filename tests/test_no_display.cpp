// The player started where no window can open: one line on standard error and status 1,
// not the toolkit's abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct PlayerRun {
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string err;
};

// Runs the player with the environment changed as given: an empty value unsets.
PlayerRun RunPlayer(const std::vector<std::pair<std::string, std::string>>& env) {
    const fs::path err =
        fs::temp_directory_path() / ("jigsaw-no-display-" + std::to_string(getpid()));
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(e, 2);
        alarm(60); // a player that waits for ever is killed, and the case fails
        execl(JIGSAW_PLAYER_PATH, JIGSAW_PLAYER_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    PlayerRun r;
    r.exited = WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    std::ifstream in(err);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(err);
    return r;
}

TEST(NoDisplay, PlayerSaysSoInOneLineAndExitsWithStatus1) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        const char* says;
    };
    const Case cases[] = {
        {"no DISPLAY",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
         "(DISPLAY is not set)"},
        // A display number nobody serves: Qt's reason follows.
        {"DISPLAY without a server",
         {{"DISPLAY", ":7391"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}},
         "(DISPLAY is :7391: could not connect to display :7391)"},
        {"WAYLAND_DISPLAY without a compositor",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "jigsaw-nowhere"}, {"QT_QPA_PLATFORM", ""}},
         "(WAYLAND_DISPLAY is jigsaw-nowhere: Failed to create wl_display (No such file or "
         "directory))"},
        {"both without a server",
         {{"DISPLAY", ":7391"}, {"WAYLAND_DISPLAY", "jigsaw-nowhere"}, {"QT_QPA_PLATFORM", ""}},
         "(WAYLAND_DISPLAY is jigsaw-nowhere: Failed to create wl_display (No such file or "
         "directory); DISPLAY is :7391: could not connect to display :7391)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerRun r = RunPlayer(c.env);
        EXPECT_TRUE(r.exited) << "signal " << r.signal;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string("jigsaw: cannot open a window: no usable display ") + c.says + "\n");
    }
}

} // namespace
