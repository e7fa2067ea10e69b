#include "console/headless_service.h"

#include <chrono>
#include <exception>
#include <memory>

#include "app/instance_lock.h"
#include "app/platform_files.h"
#include "console/service_factory.h"
#include "core/errors.h"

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
        workflow =
            ServiceWorkflowFactory(options.LogsDir.empty() ? DefaultLogsDir() : options.LogsDir);
    }
    TShell shell(view, *clock, std::move(workflow),
                 options.ListPorts ? options.ListPorts : SystemListPorts(), configFile,
                 options.IntervalSeconds);

    try {
        shell.FormCreate();
    } catch (const std::exception& e) {
        // What the window would show in its error dialog; the service stays Idle.
        notices(Format("Erro: %s", e.what()));
    }
    if (!shell.Running()) {
        notices(
            Format("Serviço parado: corrija as configurações em %s e reinicie. "
                   "Aguardando sinal para encerrar.",
                   configFile.c_str()));
    }

    const auto interval = std::chrono::seconds(options.IntervalSeconds);
    while (!view.EventLoopEnded()) {
        bool quit;
        if (view.WorkflowTimerEnabled()) {
            quit = stop.WaitFor(interval);
        } else {
            stop.Wait();
            quit = true;
        }
        if (quit) {
            shell.MenuItem2Click();
        } else {
            shell.tmrWorkflowTimer();
        }
    }
    return 0;
}

}  // namespace ruvelo
