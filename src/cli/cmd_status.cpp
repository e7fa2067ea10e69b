// "status": what the running service last did, read from the status file it rewrites after every
// cycle. Exit 0 when its last cycle succeeded, 1 when it failed (or the service is Idle), 3 when
// no service is running.
#include <cstdio>
#include <filesystem>

#include "app/platform_files.h"
#include "app/process_info.h"
#include "app/service_status.h"
#include "app/shell.h"
#include "cli/commands.h"
#include "console/headless_service.h"
#include "core/errors.h"
#include "core/paths.h"

namespace ruvelo::cli {
namespace {

// Returns a pointer into text, valid only while text lives. Callers pass it straight to printf.
const char* Or(const std::string& text, const char* fallback) {
    return text.empty() ? fallback : text.c_str();
}

// When the process is not running, the state word is replaced, but the pid and times are still
// printed as the status file last recorded them.
void PrintForPerson(const TServiceStatus& s, bool running) {
    std::printf("Serviço:        %s (processo %lld, versão %s)\n",
                running ? s.State.c_str() : "não está em execução", s.Pid, Or(s.Version, "?"));
    std::printf("Configurações:  %s\n", s.ConfigFile.c_str());
    std::printf("Iniciado em:    %s\n", Or(s.Started, "-"));
    std::printf("Atualizado em:  %s\n", Or(s.Updated, "-"));
    // An empty CycleResult means the service has not finished any cycle yet.
    if (s.CycleResult.empty()) {
        std::printf("Último ciclo:   nenhum ainda\n");
    } else {
        std::printf("Último ciclo:   %s a %s, %s\n", s.CycleStart.c_str(), s.CycleEnd.c_str(),
                    s.CycleResult.c_str());
    }
    if (!s.LastError.empty()) {
        std::printf("Último erro:    %s - %s\n", s.LastErrorTime.c_str(), s.LastError.c_str());
    }
    std::printf("Ciclos em %s: %d (%d com falha)\n", Or(s.Day, "-"), s.CyclesToday,
                s.FailedCyclesToday);
    // With no printer entries the function returns early, so the per-printer block is never
    // printed empty.
    if (s.Printers.empty()) {
        std::printf("Impressoras:    nenhum documento impresso desde o início\n");
        return;
    }
    std::printf("Impressoras:\n");
    for (const TPrinterStatus& p : s.Printers) {
        std::printf("  %s\n    último documento %s: %s%s%s\n    hoje: %d impressos, %d falhas\n",
                    p.Port.c_str(), p.LastDocument.c_str(), p.LastResult.c_str(),
                    p.LastError.empty() ? "" : " - ", p.LastError.c_str(), p.PrintedToday,
                    p.FailedToday);
    }
}

}  // namespace

// Reads <logs>/kStatusFileName. A missing file exits 3. A read error or unparsable JSON exits 1,
// and the JSON error message names the file path.
int RunStatus(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--config", "--logs"}, {"--json"}, options, error)) {
        return UsageError("status", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("status", "argumento inesperado: " + options.Positional.front());
    }
    const std::string* logs = options.Find("--logs");
    const std::string path =
        PathToUtf8(PathFromUtf8(logs ? *logs : DefaultLogsDir()) / kStatusFileName);
    std::string text;
    try {
        if (!ReadWholeFile(path, text)) {
            std::fprintf(stderr, "Nenhum serviço em execução (não há %s)\n", path.c_str());
            return kExitNoService;
        }
    } catch (const std::exception& e) {
        return Failure("status", e.what());
    }
    TServiceStatus status;
    try {
        status = StatusFromJson(text);
    } catch (const std::exception& e) {
        return Failure("status", e.what() + std::string(" (") + path + ")");
    }
    const std::string* config = options.Find("--config");
    // With --config, a status file written by a service using another configuration counts as no
    // service (exit 3). SameFile compares resolved paths, so "./ruvelo.ini" and its absolute form
    // match.
    if (config != nullptr && !SameFile(*config, status.ConfigFile)) {
        std::fprintf(stderr, "Nenhum serviço em execução com %s (o último usou %s)\n",
                     config->c_str(), status.ConfigFile.c_str());
        return kExitNoService;
    }
    // Both conditions are needed: a file left by a process that died without writing kStateEnded
    // still names a state, but its pid is no longer alive.
    const bool running = status.State != kStateEnded && ProcessAlive(status.Pid);

    if (options.Find("--json") != nullptr) {
        // --json echoes the raw file text, and only after StatusFromJson accepted it, so a corrupt
        // file never reaches stdout.
        std::fputs(text.c_str(), stdout);
    } else {
        PrintForPerson(status, running);
    }
    // Exit precedence: a failed flush gives 1, then not running gives 3 (even if the last cycle
    // failed), then Idle or a failed cycle gives 1, otherwise 0.
    if (std::fflush(stdout) != 0) return kExitFailure;
    if (!running) return kExitNoService;
    if (status.State == kStateIdle || status.CycleResult == kResultFailed) return kExitFailure;
    return kExitOk;
}

}  // namespace ruvelo::cli
