// A real X display for the window's tests: Xvfb on the first free display of :81 to :85 with
// trayer as the notification area, and the QApplication on it. Started once per test process by a
// GoogleTest environment; a missing Xvfb or trayer fails the tests.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ruvelo::gui::testing {

// A child process with its output in files; ended with SIGKILL if still running at destruction.
class TProcess final {
public:
    // `fd3`, when not negative, becomes the child's descriptor 3.
    TProcess(std::vector<std::string> words, const std::string& stdoutPath,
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
    ~TProcess() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

    void Signal(int signal) const {
        if (FPid > 0) ::kill(FPid, signal);
    }
    // The exit status (128 + signal when killed) once the process has ended within `timeout`;
    // -1 while it still runs.
    int WaitExit(std::chrono::milliseconds timeout) {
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

private:
    pid_t FPid = 0;
    int FStatus = -1;
};

// Pumps the event loop until `predicate` holds; false after `timeout`.
template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class TXSession final : public ::testing::Environment {
public:
    void SetUp() override {
        FDir = std::filesystem::temp_directory_path() / ("ruvelo-x-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FDir);
        ::chmod(FDir.c_str(), 0700);
        for (int display = 81; display <= 85 && !FXvfb; ++display) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            // A socket already there belongs to another server: try the next display.
            if (std::filesystem::exists(socket)) continue;
            auto xvfb = std::make_unique<TProcess>(
                std::vector<std::string>{"/usr/bin/Xvfb", ":" + std::to_string(display), "-screen",
                                         "0", "1280x800x24", "-nolisten", "tcp"},
                (FDir / "xvfb.out").string(), (FDir / "xvfb.err").string());
            // A display in use makes Xvfb end at once; a free one shows its socket soon.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline) {
                if (xvfb->WaitExit(std::chrono::milliseconds(20)) != -1) break;
                if (std::filesystem::exists(socket)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (xvfb->WaitExit(std::chrono::milliseconds(0)) != -1) break;
                    FXvfb = std::move(xvfb);
                    FDisplay = ":" + std::to_string(display);
                    break;
                }
            }
        }
        ASSERT_TRUE(FXvfb) << "Xvfb não iniciou em :81 a :85";
        ::setenv("DISPLAY", FDisplay.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", FDir.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        FTrayer = std::make_unique<TProcess>(
            std::vector<std::string>{"/usr/bin/trayer", "--edge", "bottom", "--align", "right"},
            (FDir / "trayer.out").string(), (FDir / "trayer.err").string());
        static int argc = 1;
        static char name[] = "ruvelo-tray-test";
        static char* argv[] = {name, nullptr};
        FApplication = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "trayer não ofereceu a área de notificação";
    }
    void TearDown() override {
        FApplication.reset();
        // A clean end, so the display's lock file and socket go with it.
        for (TProcess* process : {FTrayer.get(), FXvfb.get()}) {
            if (process == nullptr) continue;
            process->Signal(SIGTERM);
            process->WaitExit(std::chrono::seconds(3));
        }
        FTrayer.reset();
        FXvfb.reset();
        std::error_code ignored;
        std::filesystem::remove_all(FDir, ignored);
    }
    const std::string& Display() const { return FDisplay; }

private:
    std::filesystem::path FDir;
    std::string FDisplay;
    std::unique_ptr<TProcess> FXvfb, FTrayer;
    std::unique_ptr<QApplication> FApplication;
};

}  // namespace ruvelo::gui::testing
