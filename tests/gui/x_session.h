// A real X display for the window's tests: Xvfb on the first free display of :81 to :85 with
// trayer as the notification area, and the QApplication on it. Started once per test process by a
// GoogleTest environment; a missing Xvfb or trayer fails the tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"

namespace ruvelo::gui::testing {

// A child process with its output in files; ended with SIGKILL if still running at destruction.
using TProcess = ruvelo::simulator::TChildProcess;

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
                if (xvfb->Poll(std::chrono::milliseconds(20)) != -1) break;
                if (std::filesystem::exists(socket)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (xvfb->Poll(std::chrono::milliseconds(0)) != -1) break;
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
            process->Poll(std::chrono::seconds(3));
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
