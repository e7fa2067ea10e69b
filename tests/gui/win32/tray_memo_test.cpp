// The window in this process: the activity log keeps its newest lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.h"
#include "gui/win32/control_ids.h"
#include "gui/win32/main_window.h"
#include "window_driver.h"

namespace ruvelo::gui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Of 5010 appended lines the memo keeps the newest 5000, so the text begins at "linha 11" and ends
// at "linha 5010". With no line break after the last line, the count is the number of "\r\n"
// separators plus one.
TEST(TrayMemoTest, ActivityLogKeepsTheNewest5000Lines) {
    // The process id keeps the directory apart from other test processes running at the same time.
    const fs::path dir =
        fs::temp_directory_path() / ("ruvelo-memo-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    {
        TGuiOptions options;
        options.ConfigFile = (dir / "ruvelo.ini").string();
        options.ListPorts = [] { return std::vector<std::string>{}; };
        // The form lives in an inner block so that it is destroyed before its directory is
        // removed.
        TForm1 form(options);
        for (int i = 1; i <= 5010; ++i) form.AppendLog(Format("linha %d ação", i));
        const std::string memo = testing::Text(testing::Control(form.Handle(), kIdMemoLog));
        EXPECT_EQ(memo.rfind("linha 11 ação\r\nlinha 12 ação\r\n", 0), 0u) << memo.substr(0, 80);
        EXPECT_TRUE(memo.ends_with("\r\nlinha 5009 ação\r\nlinha 5010 ação"))
            << memo.substr(memo.size() - 40);
        size_t lines = 1;
        for (size_t at = memo.find("\r\n"); at != std::string::npos; at = memo.find("\r\n", at + 1))
            ++lines;
        EXPECT_EQ(lines, 5000u);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ruvelo::gui
