// "run": the headless service until SIGINT/SIGTERM (Ctrl+C or closing the console on Windows).
// "configure": the settings update for an installation without a window.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/platform_files.h"
#include "app/process_info.h"
#include "app/service_status.h"
#include "app/settings_store.h"
#include "app/shell.h"
#include "cli/commands.h"
#include "console/console_streams.h"
#include "console/console_view.h"
#include "console/headless_service.h"
#include "console/signal_stop.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "ruvelo_version.h"

namespace ruvelo::cli {
namespace {

// The process id of a live service that uses `configFile` and writes its status into `logsDir`,
// or 0.
long long RunningServiceFor(const std::string& configFile, const std::string& logsDir) {
    // Any exception while reading or parsing returns 0 instead of failing configure.
    try {
        std::string text;
        const std::string path = PathToUtf8(PathFromUtf8(logsDir) / kStatusFileName);
        if (!ReadWholeFile(path, text)) return 0;
        const TServiceStatus status = StatusFromJson(text);
        // A status not marked ended whose process is gone counts as no running service.
        if (status.State == kStateEnded || !ProcessAlive(status.Pid)) return 0;
        // A live service counts only if its status names this same settings file.
        return SameFile(status.ConfigFile, configFile) ? status.Pid : 0;
    } catch (const std::exception&) {
        return 0;  // an unreadable status file says nothing about a service
    }
}

}  // namespace

int RunService(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--config", "--logs", "--interval", "--trace"}, {}, options, error)) {
        return UsageError("run", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("run", "argumento inesperado: " + options.Positional.front());
    }
    TServiceOptions service;
    if (const std::string* config = options.Find("--config")) service.ConfigFile = *config;
    if (const std::string* logs = options.Find("--logs")) service.LogsDir = *logs;
    if (const std::string* trace = options.Find("--trace")) {
        // An empty --trace value is a usage error rather than a trace with no file name.
        if (trace->empty()) return UsageError("run", "informe o ARQUIVO de --trace");
        service.TraceFile = *trace;
    }
    if (const std::string* interval = options.Find("--interval")) {
        // The message gives the accepted range, 1 to kMaxWorkflowIntervalSeconds seconds.
        if (!ParseIntervalSeconds(*interval, service.IntervalSeconds)) {
            return UsageError("run", Format("intervalo inválido: %s (use de 1 a %d segundos)",
                                            interval->c_str(), kMaxWorkflowIntervalSeconds));
        }
    }
    service.Version = RUVELO_VERSION;
    PrepareConsoleStreams();
    TStopToken stop;
    // The signal handler is installed before the service starts, so an early Ctrl+C still reaches
    // the stop token. ServiceFinished is called once the service has returned.
    TSignalStop signals(stop);
    // Blocks until the service ends, and its result becomes the process exit status.
    const int status = RunHeadlessService(service, stop);
    signals.ServiceFinished();
    return status;
}

int RunConfigure(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--token", "--url", "--config", "--logs"}, {}, options, error)) {
        return UsageError("configure", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("configure", "argumento inesperado: " + options.Positional.front());
    }
    const std::string* token = options.Find("--token");
    const std::string* url = options.Find("--url");
    if (token == nullptr || url == nullptr) {
        return UsageError("configure", "informe --token e --url");
    }
    std::string tokenText = *token;
    if (tokenText == "-") {
        // A token on the command line shows in the process list; "-" reads it from stdin instead.
        std::getline(std::cin, tokenText);
        // A trailing CR left by Windows line endings is dropped so it does not become part of the
        // token.
        if (!tokenText.empty() && tokenText.back() == '\r') tokenText.pop_back();
    }
    // Checked before writing: empty values would replace working ones and stop the service.
    if (SettingsInvalid(tokenText, *url)) {
        return Failure("configure", "token e URL não podem ficar vazios; nada foi gravado");
    }
    const std::string* config = options.Find("--config");
    const std::string configFile = config ? *config : DefaultConfigFile();
    const std::string* logs = options.Find("--logs");

    PrepareConsoleStreams();
    const auto clock = NewSystemClock();
    TConsoleView view(StdoutLineSink(), StderrLineSink());
    // The shell works on the console view, with nullptr for its two other collaborators and the
    // chosen settings file.
    TShell shell(view, *clock, nullptr, nullptr, configFile);
    view.SetTokenText(tokenText);
    view.SetUrlText(*url);
    // Token and URL are placed in the view first, then btnUpdateClick runs with them in place.
    shell.btnUpdateClick();

    // --logs is used here only to find the status file for this message. Both messages go to
    // stderr.
    if (const long long pid = RunningServiceFor(configFile, logs ? *logs : DefaultLogsDir())) {
        std::fprintf(stderr,
                     "O serviço em execução (processo %lld) aplica as novas configurações antes "
                     "do próximo ciclo.\n",
                     pid);
    } else {
        std::fputs(
            "Nenhum serviço em execução com este arquivo: as configurações valem quando o "
            "serviço iniciar.\n",
            stderr);
    }
    // Success is returned whichever of the two messages was printed.
    return kExitOk;
}

}  // namespace ruvelo::cli
