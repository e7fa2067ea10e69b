// The cycle thread: one workflow, one timer, one cycle at a time, as the window's timer did.
#include "gui/win32/cycle_thread.h"

#include <cstdlib>
#include <utility>

#include "core/errors.h"

namespace ruvelo::gui {

namespace {

constexpr char kQueueLine[] = "Pedidos na fila para impressão: ";
constexpr char kPrintFailure[] = "Falha ao imprimir e/ou confirmar a ordem ";
constexpr char kNextRunLine[] = "Erro [Próxima execução ";

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string TrayTooltip(bool running, const TCycleReport* last) {
    std::string text = running ? "Ruvelo Printing Service" : "Ruvelo Printing Service (parado)";
    if (last == nullptr) return text;
    const std::string time = FormatLongTime(last->Finished);
    if (last->Failed) return text + "\nÚltimo ciclo " + time + ": " + last->Error;
    return text + "\nÚltimo ciclo " + time + ": " +
           Format(last->Printed == 1 ? "%d ticket impresso" : "%d tickets impressos",
                  last->Printed);
}

struct TCycleThread::TShared {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Enabled = false;
    bool Quit = false;
    bool Reset = false;
    bool Running = false;  // a cycle is in progress
    bool Ended = false;    // the thread's loop returned
    std::unique_ptr<IWorkflow> Workflow;
    TLogProc Log;  // the shell's log, reached through Post
    TPost Post;
    TReportSink Report;
    // Touched only by the cycle thread: the running cycle's summary.
    TCycleReport Cycle;
    std::string LastLine;

    // A line of the running cycle: noted for the summary and shown through the window's thread.
    void Emit(const std::string& message) {
        if (StartsWith(message, kQueueLine)) {
            Cycle.Printed += std::atoi(message.c_str() + sizeof kQueueLine - 1);
        } else if (StartsWith(message, kPrintFailure)) {
            --Cycle.Printed;
        }
        if (!StartsWith(message, kNextRunLine)) LastLine = message;
        TLogProc target;
        {
            std::lock_guard lock(Mutex);
            target = Log;
        }
        if (target) Post([target, message] { target(message); });
    }
};

// What the shell holds as its workflow: the real one lives on the cycle thread.
class TCycleThread::THandle final : public IWorkflow {
public:
    explicit THandle(TCycleThread& owner) : FOwner(owner) {}
    ~THandle() override { FOwner.Detach(); }
    void RunCycle() override {}  // the cycle thread runs the cycles
    void ResetPrintingConfiguration() override { FOwner.ResetRequested(); }

private:
    TCycleThread& FOwner;
};

TCycleThread::TCycleThread(const IClock& clock, int intervalSeconds, TPost post, TReportSink report)
    : FClock(clock), FIntervalSeconds(intervalSeconds), FShared(std::make_shared<TShared>()) {
    FShared->Post = std::move(post);
    FShared->Report = std::move(report);
    FThread = std::thread([this] { Loop(); });
}

TCycleThread::~TCycleThread() { Stop(kQuitWait); }

TWorkflowFactory TCycleThread::Wrap(TWorkflowFactory real) {
    return [this, real = std::move(real)](TLogProc log) -> std::unique_ptr<IWorkflow> {
        std::weak_ptr<TShared> weak = FShared;
        // Each line goes to the window's thread; the shell stamps and shows it there.
        TLogProc marshalled = [weak](const std::string& message) {
            if (auto shared = weak.lock()) shared->Emit(message);
        };
        std::unique_ptr<IWorkflow> workflow = real(marshalled);
        if (!workflow) return nullptr;
        std::lock_guard lock(FShared->Mutex);
        FShared->Workflow = std::move(workflow);
        FShared->Log = std::move(log);
        FShared->Reset = false;
        return std::make_unique<THandle>(*this);
    };
}

void TCycleThread::SetEnabled(bool enabled) {
    {
        std::lock_guard lock(FShared->Mutex);
        FShared->Enabled = enabled;
    }
    FShared->Changed.notify_all();
}

bool TCycleThread::Enabled() const {
    std::lock_guard lock(FShared->Mutex);
    return FShared->Enabled;
}

void TCycleThread::ResetRequested() {
    std::lock_guard lock(FShared->Mutex);
    FShared->Reset = true;
}

void TCycleThread::Detach() {
    // The shell destroys its workflow on quit: no further cycle starts; a running one keeps the
    // workflow alive until it ends.
    std::lock_guard lock(FShared->Mutex);
    FShared->Enabled = false;
    if (!FShared->Running) FShared->Workflow.reset();
    FShared->Log = nullptr;
    FShared->Changed.notify_all();
}

void TCycleThread::RequestStop() {
    {
        std::lock_guard lock(FShared->Mutex);
        FShared->Quit = true;
    }
    FShared->Changed.notify_all();
}

bool TCycleThread::Stop(std::chrono::milliseconds wait) {
    if (!FThread.joinable()) return true;
    std::unique_lock lock(FShared->Mutex);
    FShared->Quit = true;
    FShared->Changed.notify_all();
    const bool ended = FShared->Changed.wait_for(lock, wait, [this] { return FShared->Ended; });
    lock.unlock();
    if (ended) {
        FThread.join();
    } else {
        FThread.detach();
    }
    return ended;
}

void TCycleThread::Loop() {
    std::shared_ptr<TShared> shared = FShared;  // outlives this object when left running
    const IClock& clock = FClock;
    const int interval = FIntervalSeconds;
    std::unique_lock lock(shared->Mutex);
    for (;;) {
        // Wait for the timer to be enabled, then for its interval (restarted when re-enabled).
        shared->Changed.wait(lock, [&] { return shared->Quit || shared->Enabled; });
        if (shared->Quit) break;
        const bool disabled = shared->Changed.wait_for(
            lock, std::chrono::seconds(interval), [&] { return shared->Quit || !shared->Enabled; });
        if (shared->Quit) break;
        if (disabled || !shared->Workflow) continue;

        IWorkflow& workflow = *shared->Workflow;
        const bool reset = std::exchange(shared->Reset, false);
        shared->Running = true;
        lock.unlock();

        shared->Cycle = TCycleReport{};
        shared->LastLine.clear();
        const TLogProc log = [&shared](const std::string& message) { shared->Emit(message); };
        if (reset) workflow.ResetPrintingConfiguration();
        const bool ok = RunWorkflowTick(workflow, log, clock, interval);
        TCycleReport report = shared->Cycle;
        report.Failed = !ok;
        if (!ok) report.Error = shared->LastLine;
        if (report.Printed < 0) report.Printed = 0;
        report.Finished = clock.Now();

        lock.lock();
        shared->Running = false;
        if (!shared->Log) shared->Workflow.reset();  // the shell let go meanwhile
        if (shared->Report) {
            TReportSink sink = shared->Report;
            shared->Post([sink, report] { sink(report); });
        }
    }
    shared->Ended = true;
    shared->Changed.notify_all();
}

}  // namespace ruvelo::gui
