#include "bench/player_runs.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

pid_t Start(std::vector<std::string> args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int Run(std::vector<std::string> args) {
    const pid_t pid = Start(std::move(args));
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<DrawnBoard> ReadDrawnBoard(const std::filesystem::path& path) {
    std::ifstream in(path);
    long long pid = 0, ns = 0;
    if (!(in >> pid >> ns) || in.get() != '\n') return std::nullopt;
    return DrawnBoard{pid_t(pid), ns};
}
