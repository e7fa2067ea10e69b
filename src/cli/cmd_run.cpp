// "run": the headless service until SIGINT/SIGTERM (Ctrl+C or closing the console on Windows).
// "configure": the settings update for an installation without a window.
#include <cstdio>
#include <iostream>
#include <string>

#include "app/shell.h"
#include "cli/commands.h"
#include "console/console_streams.h"
#include "console/console_view.h"
#include "console/headless_service.h"
#include "console/signal_stop.h"
#include "core/clock.h"
#include "core/errors.h"

namespace ruvelo::cli {
namespace {

constexpr int kMaxIntervalSeconds = 24 * 60 * 60;

bool ParseInterval(const std::string& text, int& seconds) {
    if (text.empty() || text.size() > 6) return false;
    seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds >= 1 && seconds <= kMaxIntervalSeconds;
}

}  // namespace

int RunService(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--config", "--logs", "--interval"}, {}, options, error)) {
        return UsageError("run", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("run", "argumento inesperado: " + options.Positional.front());
    }
    TServiceOptions service;
    if (const std::string* config = options.Find("--config")) service.ConfigFile = *config;
    if (const std::string* logs = options.Find("--logs")) service.LogsDir = *logs;
    if (const std::string* interval = options.Find("--interval")) {
        if (!ParseInterval(*interval, service.IntervalSeconds)) {
            return UsageError("run", Format("intervalo inválido: %s (use de 1 a %d segundos)",
                                            interval->c_str(), kMaxIntervalSeconds));
        }
    }
    PrepareConsoleStreams();
    TStopToken stop;
    TSignalStop signals(stop);
    const int status = RunHeadlessService(service, stop);
    signals.ServiceFinished();
    return status;
}

int RunConfigure(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--token", "--url", "--config"}, {}, options, error)) {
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
        if (!tokenText.empty() && tokenText.back() == '\r') tokenText.pop_back();
    }
    const std::string* config = options.Find("--config");

    PrepareConsoleStreams();
    const auto clock = NewSystemClock();
    TConsoleView view(StdoutLineSink(), StderrLineSink());
    TShell shell(view, *clock, nullptr, nullptr, config ? *config : DefaultConfigFile());
    view.SetTokenText(tokenText);
    view.SetUrlText(*url);
    shell.btnUpdateClick();
    return 0;
}

}  // namespace ruvelo::cli
