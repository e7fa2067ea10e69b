// The window's parts in this process: the activity log's line limit, the tooltip's text and the
// cycle thread that keeps the window free while a cycle waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "core/errors.h"
#include "gui/win32/control_ids.h"
#include "gui/win32/cycle_thread.h"
#include "gui/win32/main_window.h"
#include "window_driver.h"

namespace ruvelo::gui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(TrayMemoTest, ActivityLogKeepsTheNewest5000Lines) {
    const fs::path dir =
        fs::temp_directory_path() / ("ruvelo-memo-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    {
        TFormOptions options;
        options.ConfigFile = (dir / "ruvelo.ini").string();
        options.ListPorts = [] { return std::vector<std::string>{}; };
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

TEST(TrayTooltipTest, ShowsStateAndTheLastCycle) {
    EXPECT_EQ(TrayTooltip(true, nullptr), "Ruvelo Printing Service");
    EXPECT_EQ(TrayTooltip(false, nullptr), "Ruvelo Printing Service (parado)");
    TCycleReport report;
    report.Finished = TDateTime{} + 12h + 30min + 5s;
    report.Printed = 3;
    const std::string ok = TrayTooltip(true, &report);
    EXPECT_NE(ok.find(": 3 tickets impressos"), std::string::npos) << ok;
    report.Failed = true;
    report.Error = "Http Code: 500 Msg: falha";
    const std::string failed = TrayTooltip(true, &report);
    EXPECT_NE(failed.find(": Http Code: 500 Msg: falha"), std::string::npos) << failed;
}

// A workflow whose cycle the test holds and releases.
class THeldWorkflow final : public IWorkflow {
public:
    THeldWorkflow(TLogProc log, std::atomic<int>& resets, std::atomic<bool>& hold,
                  std::atomic<int>& cycles)
        : FLog(std::move(log)), FResets(resets), FHold(hold), FCycles(cycles) {}
    void RunCycle() override {
        FLog("Verificando pedidos");
        FLog("Pedidos na fila para impressão: 2");
        ++FCycles;
        while (FHold) std::this_thread::sleep_for(5ms);
    }
    void ResetPrintingConfiguration() override { ++FResets; }

private:
    TLogProc FLog;
    std::atomic<int>& FResets;
    std::atomic<bool>& FHold;
    std::atomic<int>& FCycles;
};

class CycleThreadTest : public ::testing::Test {
protected:
    // The "window thread" is the test: posted calls wait in a queue until Drain.
    TCycleThread::TPost Post() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(FMutex);
            FQueue.push_back(std::move(call));
        };
    }
    void Drain() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard lock(FMutex);
            calls.swap(FQueue);
        }
        for (auto& call : calls) call();
    }
    TWorkflowFactory Factory() {
        return [this](TLogProc log) {
            return std::make_unique<THeldWorkflow>(std::move(log), FResets, FHold, FCycles);
        };
    }

    std::mutex FMutex;
    std::vector<std::function<void()>> FQueue;
    std::atomic<int> FResets{0}, FCycles{0};
    std::atomic<bool> FHold{false};
    std::vector<std::string> FLines;
    std::vector<TCycleReport> FReports;
    std::unique_ptr<IClock> FClock = NewSystemClock();
};

TEST_F(CycleThreadTest, CyclesLogThroughTheWindowThreadAndApplyAResetBeforeTheNextCycle) {
    TCycleThread cycles(*FClock, 1, Post(),
                        [this](const TCycleReport& report) { FReports.push_back(report); });
    std::unique_ptr<IWorkflow> handle =
        cycles.Wrap(Factory())([this](const std::string& line) { FLines.push_back(line); });
    ASSERT_NE(handle, nullptr);
    handle->ResetPrintingConfiguration();  // asked before the first cycle: applied by it
    cycles.SetEnabled(true);
    ASSERT_TRUE(testing::WaitUntil(
        [&] {
            Drain();
            return !FReports.empty();
        },
        10s));
    EXPECT_EQ(FResets, 1);
    EXPECT_EQ(FLines, (std::vector<std::string>{"Verificando pedidos",
                                                "Pedidos na fila para impressão: 2"}));
    EXPECT_FALSE(FReports[0].Failed);
    EXPECT_EQ(FReports[0].Printed, 2);
    handle.reset();  // quit: no further cycle
    const int ran = FCycles;
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(FCycles, ran);
}

TEST_F(CycleThreadTest, StopGivesUpOnACycleThatDoesNotEnd) {
    auto cycles = std::make_unique<TCycleThread>(*FClock, 1, Post(), nullptr);
    std::unique_ptr<IWorkflow> handle = cycles->Wrap(Factory())([](const std::string&) {});
    FHold = true;
    cycles->SetEnabled(true);
    ASSERT_TRUE(testing::WaitUntil([&] { return FCycles > 0; }, 10s));
    handle.reset();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(cycles->Stop(300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    FHold = false;  // the cycle ends on its own and the thread with it
    cycles.reset();
    std::this_thread::sleep_for(200ms);  // the left thread still reads the fixture's clock
}

}  // namespace
}  // namespace ruvelo::gui
