// "simulate" and "virtual-printer": the loopback test platform and TCP printer. They exist only
// where the simulator library is built (Linux); elsewhere they say so.
#include "cli/commands.h"

#ifdef RUVELO_HAVE_SIMULATOR

#include <cstdio>
#include <mutex>

#include "core/errors.h"
#include "simulator/listen_address.h"
#include "simulator/platform_simulator.h"
#include "simulator/termination_signals.h"
#include "simulator/virtual_printer.h"

namespace ruvelo::cli {

int RunSimulate(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--listen", "--token", "--new-order-every"}, {}, options, error)) {
        return UsageError("simulate", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("simulate", "argumento inesperado: " + options.Positional.front());
    }
    if (options.Find("--listen") == nullptr) return UsageError("simulate", "informe --listen");
    simulator::TListenAddress address;
    // A malformed address is reported as ERuveloError and becomes a usage error (exit 2). Any
    // other std::exception reaches main's catch and becomes Failure (exit 1).
    try {
        address = simulator::ParseListenAddress(*options.Find("--listen"));
    } catch (const ERuveloError& e) {
        return UsageError("simulate", e.what());
    }
    simulator::TSimulatorOptions simOptions;
    simOptions.Host = address.Host;
    simOptions.Port = address.Port;
    if (const std::string* token = options.Find("--token")) simOptions.Token = *token;
    if (const std::string* every = options.Find("--new-order-every")) {
        if (every->empty() || every->size() > 6 ||
            every->find_first_not_of("0123456789") != std::string::npos) {
            return UsageError("simulate", "--new-order-every requer segundos");
        }
        simOptions.NewOrderInterval = std::chrono::seconds(std::stoi(*every));
    }
    // The command blocks in stop.Wait() until it returns, then stops the simulator and exits 0.
    // stop is declared first, so it is destroyed after the simulator.
    simulator::TTerminationSignals stop;
    simulator::TPlatformSimulator simulator(simOptions);
    simulator.Start();
    std::printf("Plataforma simulada em %s (controle em %s/_control/state)\n",
                simulator.BaseUrl().c_str(), simulator.BaseUrl().c_str());
    // The flush makes the address line visible to a reader on a pipe before the process blocks in
    // Wait.
    std::fflush(stdout);
    stop.Wait();
    simulator.Stop();
    return 0;
}

// Same shape as RunSimulate, but both --listen and --out are required, and --paper-out is a flag
// with no value.
int RunVirtualPrinter(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--listen", "--out", "--name"}, {"--paper-out"}, options, error)) {
        return UsageError("virtual-printer", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("virtual-printer", "argumento inesperado: " + options.Positional.front());
    }
    if (options.Find("--listen") == nullptr || options.Find("--out") == nullptr) {
        return UsageError("virtual-printer", "informe --listen e --out");
    }
    simulator::TListenAddress address;
    try {
        address = simulator::ParseListenAddress(*options.Find("--listen"));
    } catch (const ERuveloError& e) {
        return UsageError("virtual-printer", e.what());
    }
    // The Log lambda captures outputMutex by reference. Because it is declared before printer, it
    // is destroyed after the printer. The banner below takes the same lock, so its line and the
    // Log lines never interleave on stdout.
    std::mutex outputMutex;
    simulator::TVirtualPrinterOptions printerOptions;
    printerOptions.Host = address.Host;
    printerOptions.Port = address.Port;
    printerOptions.OutDir = *options.Find("--out");
    if (const std::string* name = options.Find("--name")) printerOptions.Name = *name;
    printerOptions.Log = [&outputMutex](const std::string& line) {
        std::lock_guard lock(outputMutex);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    simulator::TTerminationSignals stop;
    simulator::TVirtualPrinter printer(printerOptions);
    // Paper-out is set before Start, so the printer answers "no paper" from its first connection
    // on.
    printer.SetPaperOut(options.Find("--paper-out") != nullptr);
    printer.Start();
    {
        std::lock_guard lock(outputMutex);
        // The port printed is printer.Port(), read after Start, not the address.Port that was
        // requested.
        std::printf("Impressora virtual em TCP:%s:%d, trabalhos em %s\n", address.Host.c_str(),
                    printer.Port(), printerOptions.OutDir.string().c_str());
        std::fflush(stdout);
    }
    stop.Wait();
    printer.Stop();
    return 0;
}

}  // namespace ruvelo::cli

#else

#include "cli/not_built.h"

namespace ruvelo::cli {
// Without the simulator both commands print "not available" on stderr and return 1. Their rows in
// main.cpp have Built false, so the command list hides them.
RUVELO_NOT_BUILT(RunSimulate, "simulate")
RUVELO_NOT_BUILT(RunVirtualPrinter, "virtual-printer")
}  // namespace ruvelo::cli

#endif
