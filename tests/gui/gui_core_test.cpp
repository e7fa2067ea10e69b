// The windows' shared core without a toolkit: a recording window, fake workflows that block on
// demand, real settings files and real instance locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app_test_support.h"
#include "app/instance_lock.h"
#include "app/settings_store.h"
#include "console/headless_service.h"
#include "console/stop_token.h"
#include "core/environment.h"
#include "gui/copy_text.h"
#include "gui/gui_service.h"
#include "gui/memo_lines.h"
#include "gui/single_instance.h"
#include "gui/tray_state.h"
#include "gui/url_choices.h"

namespace ruvelo::gui {
namespace {

using namespace std::chrono_literals;
using ruvelo::testing::MakeTime;
using ruvelo::testing::TFixedClock;
using ruvelo::testing::TRecordingView;
using ruvelo::testing::TTempDir;
using ruvelo::testing::WriteFileBytes;

// The cases show the text after the first " - " with its surrounding spaces trimmed. An entry with
// no dash, or with nothing after it, gives an empty port.
TEST(PortOfEntryTest, TakesWhatFollowsTheFirstDash) {
    const struct {
        const char* entry;
        const char* port;
    } cases[] = {
        {"2 - RAW:EPSON TM-T20", "RAW:EPSON TM-T20"},
        {"3 - COM4", "COM4"},
        {"10 - TCP:127.0.0.1:9100", "TCP:127.0.0.1:9100"},
        {"1 -   RAW:Cozinha  ", "RAW:Cozinha"},
        {"sem traço", ""},
        {"4 -", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PortOfEntry(c.entry), c.port) << c.entry;
}

// A valid index selects among the fixed choices. With index -1, a non-blank url is appended as a
// fourth item and selected (index 3). An empty or all-space url adds nothing and leaves the
// selection at -1.
TEST(UrlChoiceListTest, AnUnknownUrlBecomesTheFourthChoice) {
    const std::vector<std::string> fixed{"https://a", "https://b", "https://c"};
    const struct {
        int index;
        const char* url;
        size_t items;
        int selected;
    } cases[] = {
        {1, "https://b", 3, 1},
        {-1, "http://127.0.0.1:8080", 4, 3},
        {-1, "", 3, -1},
        {-1, "   ", 3, -1},
    };
    for (const auto& c : cases) {
        const TUrlChoiceList list = UrlChoiceList(fixed, c.index, c.url);
        EXPECT_EQ(list.Items.size(), c.items) << c.url;
        EXPECT_EQ(list.Selected, c.selected) << c.url;
        if (c.items == 4) {
            EXPECT_EQ(list.Items[3], c.url);
        }
    }
}

// Append returns how many old lines it dropped. The first 5000 fit, the 5001st drops one, and a
// text holding a newline counts as two lines, so it drops two.
TEST(MemoLinesTest, KeepsTheNewestFiveThousandLines) {
    TMemoLines memo;
    size_t dropped = 0;
    for (int i = 0; i < 5000; ++i) dropped += memo.Append("linha");
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(memo.Append("mais uma"), 1u);
    EXPECT_EQ(memo.Append("duas\nlinhas"), 2u);
    EXPECT_EQ(memo.Count(), kMemoMaxLines);
}

// Idle states and failed cycles raise the warning icon; a cycle that succeeds clears it. The count
// picks the wording: 3 gives "tickets impressos", 1 the singular, 0 "nenhum".
TEST(TrayStateTest, SaysTheStateAndTheLastCycle) {
    TTrayState state;
    EXPECT_EQ(state.Tooltip(), "Ruvelo Printing Service\nIniciando");
    state.SetIdle("Url ou Token inválido");
    EXPECT_EQ(state.Status(), "Serviço parado: Url ou Token inválido");
    EXPECT_TRUE(state.Warning());
    state.SetStarted();
    EXPECT_FALSE(state.Warning());

    const TDateTime end = MakeTime(2026, 12, 15, 12, 30, 5);
    state.SetCycle({end, false, 3, ""});
    EXPECT_EQ(state.Status(), "Último ciclo 12:30:05: 3 tickets impressos");
    EXPECT_FALSE(state.Warning());
    state.SetCycle({end, false, 1, ""});
    EXPECT_EQ(state.Status(), "Último ciclo 12:30:05: 1 ticket impresso");
    state.SetCycle({end, false, 0, ""});
    EXPECT_EQ(state.Status(), "Último ciclo 12:30:05: nenhum ticket impresso");
    state.SetCycle({end, true, 0, "Http Code: 500 Msg: Internal Server Error"});
    EXPECT_EQ(state.Status(), "Último ciclo 12:30:05: Http Code: 500 Msg: Internal Server Error");
    EXPECT_TRUE(state.Warning());

    // A long error keeps the tooltip within what Windows shows, cut between code points.
    state.SetCycle({end, true, 0, std::string(300, 'x') + "ção"});
    const std::string tooltip = state.Tooltip();
    size_t codePoints = 0;
    // Each byte that is not a UTF-8 continuation byte (10xxxxxx) starts a code point, so this
    // counts characters rather than bytes.
    for (unsigned char c : tooltip) codePoints += (c & 0xC0) != 0x80;
    EXPECT_EQ(codePoints, kTooltipMaxCodePoints);
    // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared.
    EXPECT_EQ(tooltip.substr(tooltip.size() - 3), "…");
}

// Start refuses a second job while one is held. WaitIdle reports false when its wait runs out, and
// true once the job has returned.
TEST(CycleRunnerTest, RunsOneJobAtATimeOffTheCallingThread) {
    TCycleRunner runner;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::thread::id jobThread;
    std::atomic<bool> doneRan{false};
    ASSERT_TRUE(runner.Start(
        [&] {
            jobThread = std::this_thread::get_id();
            std::unique_lock lock(mutex);
            // Keeps the job running until the test sets release, so Running and the refused Start
            // are checked mid-job.
            released.wait(lock, [&] { return release; });
        },
        [&] { doneRan = true; }));
    EXPECT_TRUE(runner.Running());
    EXPECT_FALSE(runner.Start([] {}));
    EXPECT_FALSE(runner.WaitIdle(20ms));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(runner.WaitIdle(5s));
    // The job recorded its own thread id, which must differ from the test's.
    EXPECT_NE(jobThread, std::this_thread::get_id());
    // A throwing job leaves the runner usable.
    ASSERT_TRUE(runner.Start([] { throw std::runtime_error("falhou"); }));
    ASSERT_TRUE(runner.WaitIdle(5s));
    EXPECT_TRUE(runner.Start([] {}));
}

// The window side, recording; WakeUp may come from any thread.
class TFakeTrayWindow final : public ITrayWindow {
public:
    void AppendLog(const std::string& line) override { View.AppendLog(line); }
    void AddPrinter(const std::string& entry) override { View.AddPrinter(entry); }
    void SetTokenText(const std::string& token) override { View.SetTokenText(token); }
    std::string TokenText() const override { return View.TokenText(); }
    void SetUrlChoices(const std::vector<std::string>& choices) override {
        View.SetUrlChoices(choices);
    }
    void SelectUrl(int index) override { View.SelectUrl(index); }
    std::string SelectedUrl() const override { return View.SelectedUrl(); }
    void SetWorkflowTimerEnabled(bool enabled) override { View.SetWorkflowTimerEnabled(enabled); }
    void EnableHideTimer() override { View.EnableHideTimer(); }
    void EndEventLoop() override { View.EndEventLoop(); }
    // Keeps only the latest tooltip and warning flag for the tests to read.
    void ShowTrayState(const std::string& tooltip, bool warning) override {
        Tooltip = tooltip;
        Warning = warning;
    }
    // The flag is set under the mutex before notifying, so a wake-up that comes before Pump starts
    // waiting is not lost.
    void WakeUp() override {
        {
            std::lock_guard lock(Mutex);
            Woken = true;
        }
        WokenChanged.notify_all();
    }

    // Waits for a wake-up and processes the events, as an event loop would.
    bool Pump(TGuiService& service, std::chrono::milliseconds timeout = 5s) {
        // If no wake-up comes within the timeout, Pump returns false without processing.
        std::unique_lock lock(Mutex);
        if (!WokenChanged.wait_for(lock, timeout, [this] { return Woken; })) return false;
        // The flag is cleared before processing, so a WakeUp sent while events are handled is kept
        // for the next pump.
        Woken = false;
        // The mutex is released before ProcessEvents, so a WakeUp from the worker during
        // processing does not block on it.
        lock.unlock();
        service.ProcessEvents();
        return true;
    }
    // Pumps until `predicate` holds.
    template <typename Predicate>
    bool PumpUntil(TGuiService& service, Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Pump(service, 100ms);
        }
        return true;
    }

    TRecordingView View;
    std::string Tooltip;
    bool Warning = false;
    std::mutex Mutex;
    std::condition_variable WokenChanged;
    bool Woken = false;
};

// A workflow whose cycle can be held at a gate; thread-safe counters.
class TGateWorkflow final : public IWorkflow {
public:
    // Shared through shared_ptr by the test, the factory and each workflow, so it outlives a
    // workflow that a worker thread destroys late.
    struct TState {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Hold = false;  // the next cycles wait while this is set
        // Atomic because the test reads it outside the mutex; WaitInCycle's predicate reads it
        // under the mutex.
        std::atomic<bool> InCycle{false};
        bool Throw = false;
        std::atomic<int> Cycles{0};
        std::atomic<int> Resets{0};
        // Plain int guarded by Mutex; DocumentsPrinted reads it under the same lock.
        int Printed = 0;
        std::atomic<bool> Destroyed{false};
        std::thread::id Thread;
        TLogProc Log;
        void Release() {
            {
                std::lock_guard lock(Mutex);
                Hold = false;
            }
            Changed.notify_all();
        }
        // Returns false if no cycle reached the gate within 5 s.
        bool WaitInCycle() {
            std::unique_lock lock(Mutex);
            return Changed.wait_for(lock, 5s, [this] { return InCycle.load(); });
        }
    };
    explicit TGateWorkflow(std::shared_ptr<TState> state) : FState(std::move(state)) {}
    ~TGateWorkflow() override { FState->Destroyed = true; }
    // Logs before taking the mutex, then counts the cycle, marks it in progress and wakes
    // WaitInCycle. It sleeps while Hold is set, and throws only after leaving the gate.
    void RunCycle() override {
        FState->Log("Verificando pedidos");
        std::unique_lock lock(FState->Mutex);
        FState->Thread = std::this_thread::get_id();
        ++FState->Cycles;
        FState->InCycle = true;
        FState->Changed.notify_all();
        FState->Changed.wait(lock, [this] { return !FState->Hold; });
        FState->InCycle = false;
        if (FState->Throw) throw ERuveloError("Http Code: 500 Msg: Internal Server Error");
    }
    // Counts calls, so the tests can see when the service applies new settings to the workflow.
    void ResetPrintingConfiguration() override {
        std::lock_guard lock(FState->Mutex);
        ++FState->Resets;
    }
    int DocumentsPrinted() const override {
        std::lock_guard lock(FState->Mutex);
        return FState->Printed;
    }

private:
    std::shared_ptr<TState> FState;
};

class GuiServiceTest : public ::testing::Test {
protected:
    // The factory stores the service's log procedure in the shared state, so the test can log
    // through it after the service is gone.
    void SetUp() override {
        State = std::make_shared<TGateWorkflow::TState>();
        Options.ConfigFile = Dir.File("ruvelo.ini");
        Options.Clock = &Clock;
        // Two ports, which the window lists as "1 - RAW:EPSON TM-T20" and "2 - COM4".
        Options.ListPorts = [] { return std::vector<std::string>{"RAW:EPSON TM-T20", "COM4"}; };
        Options.Workflow = [state = State](TLogProc log) -> std::unique_ptr<IWorkflow> {
            state->Log = std::move(log);
            return std::make_unique<TGateWorkflow>(state);
        };
    }
    void WriteSettings(const std::string& token, const std::string& url) {
        WriteFileBytes(Options.ConfigFile, "[client]\ntoken=" + token + "\nurl=" + url + "\n");
    }
    std::vector<std::string> Messages() const { return Window.View.Messages(); }
    bool Logged(const std::string& message) const {
        const auto messages = Messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    TTempDir Dir;
    // A fixed time keeps status lines predictable. The failed cycle below reports its next run at
    // 12:30:35, 30 s after this time.
    TFixedClock Clock{MakeTime(2026, 12, 15, 12, 30, 5)};
    std::shared_ptr<TGateWorkflow::TState> State;
    TGuiOptions Options;
    TFakeTrayWindow Window;
};

TEST_F(GuiServiceTest, CyclesRunOnTheWorkerAndTheirLinesReachTheWindowThroughItsLoop) {
    WriteSettings("store-token-1234", UrlChoices()[0]);
    TGuiService service(Window, Options);
    service.FormCreate();
    EXPECT_TRUE(service.Running());
    EXPECT_EQ(Messages().back(), "Serviço iniciado");
    EXPECT_EQ(Window.View.Printers, (std::vector<std::string>{"1 - RAW:EPSON TM-T20", "2 - COM4"}));
    EXPECT_TRUE(Window.View.HideEnabled);
    EXPECT_EQ(Window.Tooltip, "Ruvelo Printing Service\nServiço iniciado");

    // Hold is set before the timer fires, so the cycle stays inside RunCycle while the test checks
    // the timer and a second firing.
    State->Hold = true;
    State->Printed = 3;
    service.tmrWorkflowTimer();
    ASSERT_TRUE(State->WaitInCycle());
    EXPECT_NE(State->Thread, std::this_thread::get_id());
    EXPECT_FALSE(Window.View.TimerEnabled);  // off for the whole cycle
    // The workflow logs on the worker thread; the line reaches the window only once events are
    // pumped.
    ASSERT_TRUE(Window.PumpUntil(service, [&] { return Logged("Verificando pedidos"); }));
    service.tmrWorkflowTimer();  // a stray firing starts no second cycle
    State->Release();
    // The timer is switched back on only after the cycle's end is processed, so this waits for the
    // cycle to finish.
    ASSERT_TRUE(Window.PumpUntil(service, [&] { return Window.View.TimerEnabled; }));
    EXPECT_EQ(State->Cycles, 1);
    // The 3 comes from Printed through DocumentsPrinted.
    EXPECT_EQ(Window.Tooltip,
              "Ruvelo Printing Service\nÚltimo ciclo 12:30:05: 3 tickets impressos");
    EXPECT_FALSE(Window.Warning);

    // A failed cycle: the tick's two lines, the warning icon and the error in the tooltip.
    State->Throw = true;
    service.tmrWorkflowTimer();
    ASSERT_TRUE(Window.PumpUntil(service, [&] { return Window.View.TimerEnabled; }));
    const auto messages = Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Http Code: 500 Msg: Internal Server Error");
    EXPECT_EQ(messages.back(), "Erro [Próxima execução 12:30:35]");
    EXPECT_TRUE(Window.Warning);
    EXPECT_EQ(service.TrayState().Status(),
              "Último ciclo 12:30:05: Http Code: 500 Msg: Internal Server Error");

    // Quits, ending the event loop; with no cycle in progress nothing is abandoned.
    service.MenuItem2Click();
    EXPECT_TRUE(Window.View.Ended);
    EXPECT_FALSE(service.CycleAbandoned());
}

TEST_F(GuiServiceTest, UpdateDuringACycleDoesNotWaitAndAppliesBeforeTheNextCycle) {
    WriteSettings("store-token-1234", UrlChoices()[0]);
    TGuiService service(Window, Options);
    service.FormCreate();
    State->Hold = true;
    service.tmrWorkflowTimer();
    ASSERT_TRUE(State->WaitInCycle());

    Window.View.Token = "novo-token-5678";
    Window.View.Selected = 2;
    const auto before = std::chrono::steady_clock::now();
    // The cycle is still held, so a return within 1 s shows the update does not wait for it.
    service.btnUpdateClick();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    // The next request reads the new values at once; the held cycle is not touched.
    EXPECT_EQ(TEnvironment::Instance().Token(), "novo-token-5678");
    EXPECT_EQ(TEnvironment::Instance().Url(), UrlChoices()[2]);
    // Only the last four characters are shown: "novo-token-5678" has 15, so 11 stars come before
    // 5678.
    EXPECT_TRUE(Logged("Token: ***********5678 URL: " + UrlChoices()[2]));
    EXPECT_TRUE(State->InCycle.load());
    EXPECT_EQ(State->Resets, 0);

    State->Release();
    ASSERT_TRUE(Window.PumpUntil(service, [&] { return Window.View.TimerEnabled; }));
    // Ending the held cycle does not apply the reset by itself; it waits for the next cycle.
    EXPECT_EQ(State->Resets, 0);
    service.tmrWorkflowTimer();
    ASSERT_TRUE(Window.PumpUntil(service, [&] { return State->Cycles == 2; }));
    EXPECT_EQ(State->Resets, 1);  // applied by the worker before the second cycle
    service.MenuItem2Click();
}

TEST_F(GuiServiceTest, QuitDuringAStalledCycleAsksItToStopAndWaitsAtMostTheGrace) {
    WriteSettings("store-token-1234", UrlChoices()[0]);
    {
        int stopRequests = 0;
        Options.StopCycle = [&] { ++stopRequests; };
        TGuiService service(Window, Options);
        service.FormCreate();
        State->Hold = true;
        service.tmrWorkflowTimer();
        ASSERT_TRUE(State->WaitInCycle());

        const auto before = std::chrono::steady_clock::now();
        // StopCycle only counts here and never releases the gate, so quitting waits out kQuitGrace
        // and then gives the cycle up.
        service.MenuItem2Click();
        const auto took = std::chrono::steady_clock::now() - before;
        EXPECT_LT(took, 2s);
        EXPECT_GE(took, kQuitGrace);
        EXPECT_EQ(stopRequests, 1);
        EXPECT_TRUE(service.CycleAbandoned());
        EXPECT_TRUE(Window.View.Ended);
    }
    // The given-up cycle may still log after the service is gone: nothing reaches the window.
    const size_t lines = Window.View.Lines.size();
    State->Release();
    State->Log("depois do fim");
    EXPECT_EQ(Window.View.Lines.size(), lines);
    // The cycle's thread drops the workflow as it ends; the fixture's clock must outlive it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls every 5 ms for up to 5 s while the released cycle's thread finishes.
    while (!State->Destroyed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(State->Destroyed);
}

TEST_F(GuiServiceTest, QuitWaitsForACycleThatStopsWhenAsked) {
    WriteSettings("store-token-1234", UrlChoices()[0]);
    // Asking the cycle to stop opens its gate, so the quit sees it end and does not abandon it.
    Options.StopCycle = [state = State] { state->Release(); };
    TGuiService service(Window, Options);
    service.FormCreate();
    State->Hold = true;
    service.tmrWorkflowTimer();
    ASSERT_TRUE(State->WaitInCycle());
    service.MenuItem2Click();
    EXPECT_FALSE(service.CycleAbandoned());
    EXPECT_FALSE(service.CycleRunning());
    // After quitting, the timer stays off even though a cycle ended during the quit.
    EXPECT_FALSE(Window.View.TimerEnabled);
}

TEST_F(GuiServiceTest, ASettingsUrlOutsideTheChoicesSurvivesAnUpdate) {
    const std::string own = "http://127.0.0.1:8080";
    // A url outside the fixed choices becomes the fourth choice when the form is created.
    WriteSettings("store-token-1234", own);
    TGuiService service(Window, Options);
    service.FormCreate();
    ASSERT_EQ(Window.View.Choices.size(), 4u);
    EXPECT_EQ(Window.View.Choices[3], own);
    EXPECT_EQ(Window.View.Selected, 3);

    service.btnUpdateClick();
    // The settings file keeps the custom url after an update, and no invalid-settings line is
    // logged.
    EXPECT_NE(ruvelo::testing::ReadFileBytes(Options.ConfigFile).find("url=" + own),
              std::string::npos);
    EXPECT_FALSE(Logged("Url ou Token inválido"));
    EXPECT_EQ(Window.View.SelectedUrl(), own);

    // Picking a fixed choice drops the fourth one at the next load.
    Window.View.Selected = 1;
    // Reloading with a fixed choice selected shrinks the list back to the three fixed urls.
    service.btnUpdateClick();
    EXPECT_EQ(Window.View.Choices.size(), 3u);
    EXPECT_EQ(Window.View.Selected, 1);
    service.MenuItem2Click();
}

TEST_F(GuiServiceTest, InvalidSettingsLeaveTheServiceIdleWithTheWarningIcon) {
    // No settings file is written, so token and url are invalid and the service stays idle.
    TGuiService service(Window, Options);
    service.FormCreate();
    EXPECT_FALSE(service.Running());
    EXPECT_FALSE(Window.View.HideEnabled);
    EXPECT_TRUE(Window.Warning);
    EXPECT_EQ(Window.Tooltip, "Ruvelo Printing Service\nServiço parado: Url ou Token inválido");
    // With the service idle, the timer starts no cycle.
    service.tmrWorkflowTimer();  // nothing to run
    EXPECT_FALSE(service.CycleRunning());
    service.MenuItem2Click();
    EXPECT_TRUE(Window.View.Ended);
}

TEST(InstanceLockTest, OneHolderPerSettingsFile) {
    TTempDir dir;
    const std::string config = dir.File("ruvelo.ini");
    auto first = TInstanceLock::TryAcquire(config);
    ASSERT_NE(first, nullptr);
    // A second claim on the same file fails while the first lock is held. A different file is
    // locked on its own.
    EXPECT_EQ(TInstanceLock::TryAcquire(config), nullptr);
    EXPECT_NE(TInstanceLock::TryAcquire(dir.File("outro.ini")), nullptr);
    // Releasing the holder frees the file for a new claim.
    first.reset();
    EXPECT_NE(TInstanceLock::TryAcquire(config), nullptr);
}

TEST(SingleInstanceTest, ASecondWindowActivatesTheFirstAndAHeadlessHolderRefusesIt) {
    TTempDir dir;
    const std::string config = dir.File("ruvelo.ini");
    std::mutex mutex;
    std::condition_variable changed;
    int activations = 0;
    TInstanceOwnership first;
    std::string message;
    // The activation callback runs on another thread, so it signals through the mutex and
    // condition variable that the test waits on below.
    ASSERT_EQ(ClaimInstance(
                  config,
                  [&] {
                      std::lock_guard lock(mutex);
                      ++activations;
                      changed.notify_all();
                  },
                  first, message),
              TInstanceClaim::Owner);
    ASSERT_NE(first.Lock, nullptr);
    ASSERT_NE(first.Listener, nullptr);

    // The same file by another spelling meets the same window.
    TInstanceOwnership second;
    // The path written with "/./" names the same file: the claim fails to take the lock and
    // activates the first owner instead.
    EXPECT_EQ(ClaimInstance(
                  dir.Path() + "/./ruvelo.ini", [] {}, second, message),
              TInstanceClaim::OtherActivated);
    EXPECT_EQ(second.Lock, nullptr);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 5s, [&] { return activations == 1; }));
    }

    // A headless service holds the lock and listens on no channel.
    first = {};
    // A bare lock with no listener stands for a headless holder: the claim is refused with the
    // in-use message instead of activating anything.
    auto headless = TInstanceLock::TryAcquire(config);
    ASSERT_NE(headless, nullptr);
    TInstanceOwnership third;
    EXPECT_EQ(ClaimInstance(
                  config, [] {}, third, message),
              TInstanceClaim::Refused);
    EXPECT_EQ(message, InstanceInUseMessage(config));
}

TEST(SingleInstanceTest, TheHeadlessServiceRefusesASettingsFileInUse) {
    TTempDir dir;
    const std::string config = dir.File("ruvelo.ini");
    TInstanceOwnership window;
    std::string message;
    ASSERT_EQ(ClaimInstance(
                  config, [] {}, window, message),
              TInstanceClaim::Owner);

    std::vector<std::string> notices;
    TServiceOptions options;
    options.ConfigFile = config;
    options.ListPorts = [] { return std::vector<std::string>{}; };
    options.Activity = [](const std::string&) {};
    options.Notices = [&](const std::string& line) { notices.push_back(line); };
    TStopToken stop;
    stop.RequestStop();
    // With the settings file held by the window, the service returns 1 after one notice and never
    // creates the settings file.
    EXPECT_EQ(RunHeadlessService(options, stop), 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], InstanceInUseMessage(config));
    EXPECT_FALSE(std::filesystem::exists(config));
}

}  // namespace
}  // namespace ruvelo::gui
