#include "gui/gui_service.h"

#include <exception>
#include <utility>

#include "app/activity_log.h"
#include "app/settings_store.h"
#include "console/headless_service.h"
#include "console/service_factory.h"
#include "core/environment.h"
#include "core/errors.h"
#include "gui/url_choices.h"

namespace ruvelo::gui {

// The queue between the threads. The worker and the log sink keep it alive through their own
// references, so a cycle given up at quit can still post (into a closed channel) safely.
struct TGuiService::TChannel {
    struct TEvent {
        std::string Line;            // a log line, when Task is empty
        std::function<void()> Task;  // runs on the user-interface thread
    };

    void Push(TEvent event) {
        std::lock_guard lock(Mutex);
        if (Window == nullptr) return;
        const bool wasEmpty = Events.empty();
        Events.push_back(std::move(event));
        // Under the lock: once Close has returned the window is never touched again.
        if (wasEmpty) Window->WakeUp();
    }
    std::deque<TEvent> TakeAll() {
        std::lock_guard lock(Mutex);
        std::deque<TEvent> events;
        events.swap(Events);
        return events;
    }
    void Close() {
        std::lock_guard lock(Mutex);
        Window = nullptr;
        Events.clear();
    }

    std::mutex Mutex;
    ITrayWindow* Window;
    std::deque<TEvent> Events;
};

// The view the shell sees: log lines go through the channel (the workflow's come from the
// worker thread), the URL list gets its fourth choice, everything else goes to the window.
class TGuiService::TViewAdapter final : public IShellView {
public:
    TViewAdapter(ITrayWindow& window, std::shared_ptr<TChannel> channel)
        : FWindow(window), FChannel(std::move(channel)) {}

    void AppendLog(const std::string& line) override { FChannel->Push({line, {}}); }
    void AddPrinter(const std::string& entry) override { FWindow.AddPrinter(entry); }
    void SetTokenText(const std::string& token) override { FWindow.SetTokenText(token); }
    std::string TokenText() const override { return FWindow.TokenText(); }
    void SetUrlChoices(const std::vector<std::string>& choices) override {
        FFixed = choices;
        FShown = choices;
        FWindow.SetUrlChoices(choices);
    }
    void SelectUrl(int index) override {
        // The settings store has just put the loaded URL into TEnvironment.
        const TUrlChoiceList list = UrlChoiceList(FFixed, index, TEnvironment::Instance().Url());
        if (list.Items != FShown) {
            FShown = list.Items;
            FWindow.SetUrlChoices(list.Items);
        }
        FWindow.SelectUrl(list.Selected);
    }
    std::string SelectedUrl() const override { return FWindow.SelectedUrl(); }
    void SetWorkflowTimerEnabled(bool enabled) override {
        FWindow.SetWorkflowTimerEnabled(enabled);
    }
    void EnableHideTimer() override { FWindow.EnableHideTimer(); }
    void EndEventLoop() override { FWindow.EndEventLoop(); }

private:
    ITrayWindow& FWindow;
    std::shared_ptr<TChannel> FChannel;
    std::vector<std::string> FFixed;
    std::vector<std::string> FShown;
};

namespace {

// What the shell holds as its workflow. The real one runs on the worker thread, so a settings
// update only marks the reload, and the worker applies it before the next cycle.
class TWorkflowHandle final : public IWorkflow {
public:
    TWorkflowHandle(std::shared_ptr<IWorkflow> workflow,
                    std::shared_ptr<std::atomic<bool>> resetPending)
        : FWorkflow(std::move(workflow)), FResetPending(std::move(resetPending)) {}
    void RunCycle() override { FWorkflow->RunCycle(); }
    void ResetPrintingConfiguration() override { FResetPending->store(true); }

private:
    std::shared_ptr<IWorkflow> FWorkflow;
    std::shared_ptr<std::atomic<bool>> FResetPending;
};

}  // namespace

TGuiService::TGuiService(ITrayWindow& window, TGuiOptions options)
    : FWindow(window),
      FOptions(std::move(options)),
      FChannel(std::make_shared<TChannel>()),
      FResetPending(std::make_shared<std::atomic<bool>>(false)) {
    if (FOptions.IntervalSeconds <= 0) {
        throw ERuveloError(Format("Intervalo inválido: %d", FOptions.IntervalSeconds));
    }
    FChannel->Window = &FWindow;
    if (FOptions.Clock != nullptr) {
        FClock = std::shared_ptr<const IClock>(FOptions.Clock, [](const IClock*) {});
    } else {
        FClock = NewSystemClock();
    }
    // The workflow's log sink: owns what it uses, because a cycle given up at quit may still log.
    FCycleLog = [channel = FChannel, clock = FClock](const std::string& message) {
        channel->Push({FormatLogLine(clock->Now(), message), {}});
    };
    TWorkflowFactory inner = FOptions.Workflow;
    if (!inner) {
        inner =
            ServiceWorkflowFactory(FOptions.LogsDir.empty() ? DefaultLogsDir() : FOptions.LogsDir);
    }
    FView = std::make_unique<TViewAdapter>(FWindow, FChannel);
    FShell = std::make_unique<TShell>(
        *FView, *FClock, [this, inner](TLogProc) { return MakeWorkflow(inner); },
        FOptions.ListPorts ? FOptions.ListPorts : SystemListPorts(),
        FOptions.ConfigFile.empty() ? DefaultConfigFile() : FOptions.ConfigFile,
        FOptions.IntervalSeconds);
}

TGuiService::~TGuiService() {
    if (!FQuitting) {
        FQuitting = true;
        StopRunningCycle();
    }
    FChannel->Close();
}

std::unique_ptr<IWorkflow> TGuiService::MakeWorkflow(const TWorkflowFactory& inner) {
    std::shared_ptr<IWorkflow> workflow = inner(FCycleLog);
    if (!workflow) return nullptr;
    FWorkflow = workflow;
    FResetPending->store(false);
    return std::make_unique<TWorkflowHandle>(std::move(workflow), FResetPending);
}

void TGuiService::FormCreate() {
    try {
        FShell->FormCreate();
    } catch (const std::exception& e) {
        FTrayState.SetIdle(e.what());
        ProcessEvents();
        ShowTray();
        throw;
    }
    if (FShell->Running()) {
        FTrayState.SetStarted();
    } else {
        FTrayState.SetIdle("Url ou Token inválido");
    }
    ProcessEvents();
    ShowTray();
}

void TGuiService::btnUpdateClick() {
    try {
        FShell->btnUpdateClick();
    } catch (...) {
        ProcessEvents();
        throw;
    }
    ProcessEvents();
}

void TGuiService::MenuItem2Click() {
    FQuitting = true;
    StopRunningCycle();
    FWorkflow.reset();
    FShell->MenuItem2Click();
    ProcessEvents();
}

void TGuiService::StopRunningCycle() {
    if (!FRunner.Running()) return;
    if (FOptions.StopCycle) FOptions.StopCycle();
    if (!FRunner.WaitIdle(kQuitGrace)) {
        FRunner.Abandon();
        FAbandoned = true;
    }
}

void TGuiService::tmrWorkflowTimer() {
    if (FQuitting || !FWorkflow || FRunner.Running()) return;
    FView->SetWorkflowTimerEnabled(false);
    auto summary = std::make_shared<TCycleSummary>();
    auto job = [workflow = FWorkflow, reset = FResetPending, log = FCycleLog, clock = FClock,
                interval = FOptions.IntervalSeconds, summary] {
        if (reset->exchange(false)) workflow->ResetPrintingConfiguration();
        // The tick logs a failure as the exception's message and then the "Erro [Próxima
        // execução ...]" line; the first of the two is the tray's error text.
        std::vector<std::string> failure;
        const TLogProc recording = [&failure, &log](const std::string& message) {
            failure.push_back(message);
            log(message);
        };
        summary->Failed = !RunWorkflowTick(*workflow, recording, *clock, interval);
        if (summary->Failed && !failure.empty()) summary->Error = failure.front();
        summary->DocumentsPrinted = workflow->DocumentsPrinted();
        summary->End = clock->Now();
    };
    auto done = [channel = FChannel, this, summary] {
        // Runs only while the service lives: a closed channel drops it.
        channel->Push({{}, [this, summary] { CycleEnded(*summary); }});
    };
    FRunner.Start(std::move(job), std::move(done));
}

void TGuiService::CycleEnded(const TCycleSummary& summary) {
    FTrayState.SetCycle(summary);
    ShowTray();
    if (!FQuitting && FWorkflow) FView->SetWorkflowTimerEnabled(true);
}

void TGuiService::ProcessEvents() {
    // Tasks may queue further events (a log line from a handler); drain until none is left.
    for (std::deque<TChannel::TEvent> events = FChannel->TakeAll(); !events.empty();
         events = FChannel->TakeAll()) {
        for (TChannel::TEvent& event : events) {
            if (event.Task) {
                event.Task();
            } else {
                FWindow.AppendLog(event.Line);
            }
        }
    }
}

void TGuiService::Post(std::function<void()> task) {
    if (task) FChannel->Push({{}, std::move(task)});
}

void TGuiService::ShowTray() { FWindow.ShowTrayState(FTrayState.Tooltip(), FTrayState.Warning()); }

}  // namespace ruvelo::gui
