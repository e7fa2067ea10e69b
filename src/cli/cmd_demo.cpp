// "demo": the whole service in one process against the simulated platform and two virtual
// printers (kitchen and counter), until Ctrl+C. Only where the simulator library is built.
#include "cli/commands.h"

#ifdef RUVELO_HAVE_SIMULATOR

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "console/headless_service.h"
#include "console/signal_stop.h"
#include "core/errors.h"
#include "simulator/demo_platform.h"

namespace ruvelo::cli {

int RunDemo(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--out"}, {}, options, error)) return UsageError("demo", error);
    if (!options.Positional.empty()) {
        return UsageError("demo", "argumento inesperado: " + options.Positional.front());
    }
    const std::filesystem::path out = options.Find("--out") ? *options.Find("--out") : "demo-out";

    // Signals first, so that the server threads started below never take them.
    TStopToken stop;
    TSignalStop signals(stop);

    std::mutex noticeMutex;
    auto notice = [&noticeMutex](const std::string& line) {
        std::lock_guard lock(noticeMutex);
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    simulator::TDemoPlatform demo({out, notice});
    demo.Announce();
    notice("Ctrl+C encerra.");

    TServiceOptions service;
    service.ConfigFile = demo.SettingsFile();
    service.LogsDir = demo.LogsDir();
    service.IntervalSeconds = simulator::kDemoIntervalSeconds;
    service.ListPorts = [ports = demo.Ports()] { return ports; };
    service.Notices = notice;
    const int status = RunHeadlessService(service, stop);
    signals.ServiceFinished();

    demo.Stop();
    notice(demo.Summary());
    return status;
}

}  // namespace ruvelo::cli

#else

#include "cli/not_built.h"

namespace ruvelo::cli {
RUVELO_NOT_BUILT(RunDemo, "demo")
}  // namespace ruvelo::cli

#endif
