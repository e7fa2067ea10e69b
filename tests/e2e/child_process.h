// A child process of the end-to-end tests: ruvelo-print with arguments, its standard output and
// error in files, signals and a bounded wait for its end. Killed if still running when destroyed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ruvelo::simulator {

class TChildProcess {
public:
    // `fd3`, when not negative, becomes the child's descriptor 3.
    TChildProcess(std::vector<std::string> words, const std::string& stdoutPath,
                  const std::string& stderrPath, int fd3 = -1) {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
        const int result = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0) throw std::runtime_error("cannot start " + words.front());
    }
    ~TChildProcess() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    void Signal(int signal) const {
        if (FPid > 0) ::kill(FPid, signal);
    }

    // The exit status once the process has ended within `timeout` (the same again on later
    // calls), or -1 while it still runs. A process ended by a signal gives 128 + the signal's
    // number.
    int Poll(std::chrono::milliseconds timeout) {
        if (FPid <= 0) return FStatus;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (::waitpid(FPid, &status, WNOHANG) != FPid) {
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FPid = 0;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return FStatus;
    }

    // As Poll, but a process still running after `timeout` is killed and gives -1.
    int WaitExit(std::chrono::milliseconds timeout) {
        const int status = Poll(timeout);
        if (status == -1 && FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
            FPid = 0;
        }
        return status;
    }

private:
    pid_t FPid = 0;
    int FStatus = -1;
};

// Polls `done` every `every` until it holds; false after `timeout`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace ruvelo::simulator
