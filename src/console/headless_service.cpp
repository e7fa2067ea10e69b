#include "console/headless_service.h"

#include <chrono>
#include <exception>
#include <memory>

#include "app/instance_lock.h"
#include "app/platform_files.h"
#include "app/system_bell.h"
#include "console/service_factory.h"
#include "core/errors.h"
#include "workflow/service_workflow.h"

namespace ruvelo {

std::string DefaultLogsDir() { return ExecutableDir() + "logs"; }

int RunHeadlessService(const TServiceOptions& options, TStopToken& stop) {
    if (options.IntervalSeconds <= 0) {
        throw ERuveloError(Format("Intervalo inválido: %d", options.IntervalSeconds));
    }
    std::unique_ptr<IClock> systemClock;
    const IClock* clock = options.Clock;
    if (clock == nullptr) {
        systemClock = NewSystemClock();
        clock = systemClock.get();
    }
    const TTextSink notices = options.Notices ? options.Notices : StderrLineSink();
    TConsoleView view(options.Activity ? options.Activity : StdoutLineSink(), notices);
    const std::string configFile =
        options.ConfigFile.empty() ? DefaultConfigFile() : options.ConfigFile;
    const std::string logsDir = options.LogsDir.empty() ? DefaultLogsDir() : options.LogsDir;
    TShell* shellForDocuments = nullptr;  // set once the shell exists, before any cycle
    // A second service on the same settings file would print every ticket twice.
    std::unique_ptr<TInstanceLock> instance;
    try {
        instance = TInstanceLock::TryAcquire(configFile);
        if (!instance) {
            notices(InstanceInUseMessage(configFile));
            return 1;
        }
    } catch (const std::exception& e) {
        // A folder where no lock file can be made does not keep the service from running.
        notices(Format("Aviso: %s", e.what()));
    }
    // From here on a stop also cuts short an HTTP exchange or a printer wait in progress.
    const TStopScope stopScope(stop);
    TWorkflowFactory workflow = options.Workflow;
    if (!workflow) {
        workflow = [&options, &logsDir, &shellForDocuments](TLogProc log) {
            TServiceWorkflowOptions service;
            service.LogsDir = logsDir;
            service.Bell = NewSystemBell();
            service.TraceFile = options.TraceFile;
            service.OnDocument = [&shellForDocuments](const std::string& port, bool ok,
                                                      const std::string& error) {
                if (shellForDocuments != nullptr) shellForDocuments->NoteDocument(port, ok, error);
            };
            return NewServiceWorkflow(std::move(log), std::move(service));
        };
    }
    TShell shell(view, *clock, std::move(workflow),
                 options.ListPorts ? options.ListPorts : SystemListPorts(), configFile,
                 options.IntervalSeconds);
    shellForDocuments = &shell;
    shell.SetLogsFolder(logsDir, options.Version);

    try {
        shell.FormCreate();
    } catch (const std::exception& e) {
        // What the window would show in its error dialog; the service stays Idle.
        notices(Format("Erro: %s", e.what()));
    }
    if (!shell.Running()) {
        notices(
            Format("Serviço parado: corrija as configurações em %s; o serviço começa assim que "
                   "elas forem válidas. Aguardando.",
                   configFile.c_str()));
    }

    auto reload = [&](bool force) {
        const bool wasRunning = shell.Running();
        try {
            shell.ReloadSettings(force);
        } catch (const std::exception& e) {
            notices(Format("Erro: %s", e.what()));
        }
        return !wasRunning && shell.Running();
    };
    // While Idle the same interval paces the checks of the settings file.
    const auto interval = std::chrono::seconds(options.IntervalSeconds);
    auto deadline = std::chrono::steady_clock::now() + interval;
    while (!view.EventLoopEnded()) {
        switch (stop.WaitForEvent(deadline)) {
            case TStopToken::TEvent::Stop:
                shell.MenuItem2Click();
                break;
            case TStopToken::TEvent::Reload:
                stop.TakeReload();
                // A service that has just started waits its first interval, as at start-up.
                if (reload(true)) deadline = std::chrono::steady_clock::now() + interval;
                break;
            case TStopToken::TEvent::Timeout:
                if (!reload(false) && view.WorkflowTimerEnabled()) shell.tmrWorkflowTimer();
                deadline = std::chrono::steady_clock::now() + interval;
                break;
        }
    }
    return 0;
}

}  // namespace ruvelo
