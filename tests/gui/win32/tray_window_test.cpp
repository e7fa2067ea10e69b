// ruvelo-tray.exe under wine and Xvfb, driven from this process as a user and Windows would:
// the window's design, invalid settings, "Copiar", the settings update, close, the second start,
// a platform stall and "Sair". The platform is the loopback simulator in this process.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/win32/control_ids.h"
#include "simulator/platform_simulator.h"
#include "window_driver.h"

namespace ruvelo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace ruvelo::gui;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// One ruvelo-tray.exe process; terminated at the end if the test left it running.
class TTray final {
public:
    explicit TTray(const std::vector<std::string>& args) {
        std::wstring line = L"\"" + Widen(WinePath(RUVELO_BIN_DIR "/ruvelo-tray.exe")) + L"\"";
        for (const std::string& arg : args) line += L" \"" + Widen(arg) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &FProcess)) {
            ADD_FAILURE() << "ruvelo-tray.exe did not start: " << GetLastError();
        }
    }
    ~TTray() {
        if (FProcess.hProcess == nullptr) return;
        if (WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(FProcess.hProcess, 1);
            WaitForSingleObject(FProcess.hProcess, 10000);
        }
        CloseHandle(FProcess.hProcess);
        CloseHandle(FProcess.hThread);
    }
    TTray(const TTray&) = delete;
    TTray& operator=(const TTray&) = delete;

    // The window once all its controls exist (start-up may still be running).
    HWND WaitForWindow() {
        HWND form = nullptr;
        WaitUntil(
            [&] {
                form = FindTopWindow(kFormClassName, kFormCaptionW, FProcess.dwProcessId);
                return form != nullptr && Control(form, kIdMemoLog) != nullptr;
            },
            30s);
        return form;
    }
    // The exit code, or -1 when the process still runs after `timeout`.
    long WaitForExit(std::chrono::milliseconds timeout) {
        if (WaitForSingleObject(FProcess.hProcess, static_cast<DWORD>(timeout.count())) !=
            WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(FProcess.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    PROCESS_INFORMATION FProcess{};
};

class TrayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() /
               ("ruvelo-tray-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(FDir, ignored);
    }
    std::string Config() const { return (FDir / "ruvelo.ini").string(); }
    std::vector<std::string> Args(const std::string& interval = "1") const {
        return {"--config", Config(), "--logs", (FDir / "logs").string(), "--interval", interval};
    }
    static std::string Memo(HWND form) { return Text(Control(form, kIdMemoLog)); }
    // Waits until the memo holds `count` lines containing `part`.
    static bool WaitForLines(HWND form, const std::string& part, size_t count,
                             std::chrono::milliseconds timeout = 15s) {
        return WaitUntil([&] { return CountOf(Memo(form), part) >= count; }, timeout);
    }

    fs::path FDir;
};

int Scaled(int value) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return MulDiv(value, dpi, 96);
}

TEST_F(TrayWindowTest, WindowFollowsTheDesignAndStaysVisibleWithInvalidSettings) {
    TTray tray(Args());
    HWND form = tray.WaitForWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitForLines(form, "Url ou Token inválido", 2)) << Memo(form);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }, 5s));

    // First start without a settings file: the lines in order, and the file now exists.
    const std::string memo = Memo(form);
    const std::vector<std::string> expected = {
        " - Listando impressoras disponiveis\r\n", " - O arquivo ruvelo.ini não existe\r\n",
        " - Um novo arquivo será criado\r\n", " - Url ou Token inválido\r\n",
        " - Url ou Token inválido"};
    size_t at = 0;
    for (const std::string& line : expected) {
        at = memo.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing \"" << line << "\" in order:\n" << memo;
        ++at;
    }
    EXPECT_EQ(ReadWhole(Config()), "[client]\r\ntoken=\r\nurl=\r\n");

    // Frame: caption, client size, centred, resizable, minimise but no maximise button.
    RECT client{};
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, Scaled(1062));
    EXPECT_EQ(client.bottom, Scaled(482));
    const LONG_PTR style = Style(form);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(style & WS_THICKFRAME, 0);
    RECT frame{}, work{};
    GetWindowRect(form, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);

    // Controls: text, position and size at 96 DPI (labels and the closed combo box size
    // themselves to the font, so only their corner is fixed).
    struct TExpected {
        int Id;
        const char* Text;
        int Left, Top, Width, Height;  // 0 width/height: not checked
    };
    const TExpected controls[] = {
        {kIdPanel1, "", 0, 0, 424, 482},
        {kIdLabel2, "Token", 16, 8, 0, 0},
        {kIdToken, "", 16, 30, 376, 23},
        {kIdLabel1, "URL", 16, 72, 0, 0},
        {kIdUrl, "", 16, 94, 376, 0},
        {kIdLabel3, "Impressoras disponíveis", 16, 136, 0, 0},
        {kIdPrinters, "", 16, 158, 376, 168},
        {kIdCopy, "Copiar", 317, 336, 75, 25},
        {kIdShape1, "", 12, 392, 385, 1},
        {kIdUpdate, "Atualizar Configurações", 16, 408, 379, 25},
        {kIdMemoLog, nullptr, 424, 0, 638, 482},
    };
    for (const TExpected& c : controls) {
        SCOPED_TRACE(c.Id);
        HWND control = Control(form, c.Id);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(IsWindowVisible(control));
        if (c.Text != nullptr) {
            EXPECT_EQ(Text(control), c.Text);
        }
        const RECT rect = RectIn(form, control);
        EXPECT_EQ(rect.left, Scaled(c.Left));
        EXPECT_EQ(rect.top, Scaled(c.Top));
        if (c.Width > 0) {
            EXPECT_EQ(rect.right - rect.left, Scaled(c.Width));
        }
        if (c.Height > 0) {
            EXPECT_EQ(rect.bottom - rect.top, Scaled(c.Height));
        }
    }
    EXPECT_NE(Style(Control(form, kIdToken)) & ES_PASSWORD, 0);
    EXPECT_EQ(Style(Control(form, kIdUrl)) & 3, CBS_DROPDOWNLIST);
    const LONG_PTR memoStyle = Style(Control(form, kIdMemoLog));
    EXPECT_EQ(memoStyle & (ES_MULTILINE | ES_READONLY | WS_VSCROLL),
              ES_MULTILINE | ES_READONLY | WS_VSCROLL);
    HWND url = Control(form, kIdUrl);
    EXPECT_EQ(ComboItems(url).size(), 3u);
    EXPECT_EQ(Send(url, CB_GETCURSEL), CB_ERR);

    // Keyboard order inside the panel.
    const int order[] = {kIdToken, kIdUrl, kIdPrinters, kIdCopy, kIdUpdate, kIdToken};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_EQ(GetNextDlgTabItem(form, Control(form, order[i]), FALSE),
                  Control(form, order[i + 1]))
            << "after control " << order[i];
    }

    // No hide timer without a workflow; the close button hides all the same; "Sair" ends it.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(IsWindowVisible(form));
    Send(form, WM_CLOSE);
    EXPECT_FALSE(IsWindowVisible(form));
    EXPECT_EQ(tray.WaitForExit(0ms), -1);
    PostMessageW(form, WM_COMMAND, kMenuItem2, 0);
    EXPECT_EQ(tray.WaitForExit(10s), 0);
}

TEST_F(TrayWindowTest, DemoCopiesTheSelectedPortStringAndPrints) {
    TTray tray({"--demo"});
    HWND form = tray.WaitForWindow();
    ASSERT_NE(form, nullptr);
    HWND list = Control(form, kIdPrinters);
    ASSERT_TRUE(WaitUntil([&] { return ListItems(list).size() == 2; }, 10s)) << Memo(form);
    const std::vector<std::string> entries = ListItems(list);
    ASSERT_EQ(entries[1].rfind("2 - TCP:127.0.0.1:", 0), 0u) << entries[1];

    SetClipboardText("inalterado");
    Send(list, LB_SETCURSEL, static_cast<WPARAM>(-1));
    Click(Control(form, kIdCopy));
    EXPECT_EQ(ClipboardText(), "inalterado");  // nothing selected: clipboard untouched

    Send(list, LB_SETCURSEL, 1);
    Click(Control(form, kIdCopy));
    EXPECT_EQ(ClipboardText(), entries[1].substr(4));

    // The demo's first cycle prints its two orders.
    EXPECT_TRUE(WaitForLines(form, "Pedidos na fila para impressão: 2", 1)) << Memo(form);
    PostMessageW(form, WM_COMMAND, kMenuItem2, 0);
    EXPECT_EQ(tray.WaitForExit(10s), 0);
}

TEST_F(TrayWindowTest, RunningServiceHidesUpdatesKeepsCyclingAndQuitsDuringAStall) {
    simulator::TPlatformSimulator platform({"127.0.0.1", 0, "segredo-de-teste-1234", {}, 7});
    platform.Start();
    {
        std::ofstream ini(Config(), std::ios::binary);
        ini << "[client]\r\ntoken=segredo-de-teste-1234\r\nurl=" << platform.BaseUrl() << "\r\n";
    }
    TTray tray(Args());
    HWND form = tray.WaitForWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(WaitForLines(form, " - Serviço iniciado", 1)) << Memo(form);
    // The hide timer hides the window a second after a successful start.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(form); }, 10s));

    // A settings URL outside the three choices shows as a fourth one, selected.
    HWND url = Control(form, kIdUrl);
    const std::vector<std::string> choices = ComboItems(url);
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[3], platform.BaseUrl());
    EXPECT_EQ(Send(url, CB_GETCURSEL), 3);

    // Double click on the tray icon shows it again; cycles run meanwhile.
    Send(form, kTrayMessage, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(form));
    ASSERT_TRUE(WaitForLines(form, " - Carregando configurações de impressão", 1)) << Memo(form);

    // Closed, the window hides and the next cycle still logs.
    Send(form, WM_CLOSE);
    EXPECT_FALSE(IsWindowVisible(form));
    const size_t cycles = CountOf(Memo(form), " - Verificando pedidos");
    EXPECT_TRUE(WaitForLines(form, " - Verificando pedidos", cycles + 1)) << Memo(form);
    EXPECT_FALSE(IsWindowVisible(form));

    // A second start on the same settings file brings the first window forward and ends.
    {
        TTray second(Args());
        EXPECT_EQ(second.WaitForExit(20s), 0);
    }
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }, 5s));
    EXPECT_EQ(tray.WaitForExit(0ms), -1);

    // The platform stalls for a minute: the window keeps answering, the update applies at once.
    simulator::TSimulatorFault stall;
    stall.DelayMs = 60000;
    stall.Count = 100;
    platform.InjectFault(stall);
    ASSERT_TRUE(WaitUntil([&] { return platform.State().FaultsServed > 0; }, 10s));
    const auto ping = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(form, WM_NULL, 0, 0, 100), 0);
    const auto answered = std::chrono::steady_clock::now() - ping;
    EXPECT_LT(answered, 100ms);
    std::printf("window answered during the stall in %.1f ms\n",
                std::chrono::duration<double, std::milli>(answered).count());

    Type(Control(form, kIdToken), "novo-token-abcd");
    const auto clicked = std::chrono::steady_clock::now();
    Click(Control(form, kIdUpdate));
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, 2s);
    EXPECT_EQ(ReadWhole(Config()),
              "[client]\r\ntoken=novo-token-abcd\r\nurl=" + platform.BaseUrl() + "\r\n");
    const std::string memo = Memo(form);
    EXPECT_NE(memo.find(" - Token e URL salvos com sucesso"), std::string::npos) << memo;
    EXPECT_NE(memo.find(" - Token: ***********abcd URL: " + platform.BaseUrl()), std::string::npos)
        << memo;
    EXPECT_NE(memo.find(" - O sistema ira recuperar as configurações de impressão na próxima "
                        "execução"),
              std::string::npos)
        << memo;

    // "Sair" from the tray menu: the window goes at once and the program ends although a request
    // is still waiting. The end is measured loosely: under wine the icon's removal alone takes
    // about 2 s.
    const auto quit = std::chrono::steady_clock::now();
    PostMessageW(form, WM_COMMAND, kMenuItem2, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(form); }, 2s));
    const auto hidden = std::chrono::steady_clock::now() - quit;
    EXPECT_EQ(tray.WaitForExit(10s), 0);
    const auto took = std::chrono::steady_clock::now() - quit;
    EXPECT_LT(took, 8s);
    std::printf("quit during the stall: window hidden after %.0f ms, process ended after %.0f ms\n",
                std::chrono::duration<double, std::milli>(hidden).count(),
                std::chrono::duration<double, std::milli>(took).count());
    platform.Stop();
}

}  // namespace
}  // namespace ruvelo::testing
