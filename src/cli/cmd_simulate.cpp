// "simulate" and "virtual-printer": the loopback test platform and TCP printer. They exist only
// where the simulator library is built (Linux); elsewhere they say so.
#include "cli/commands.h"

#ifdef RUVELO_HAVE_SIMULATOR

#include <cstdio>
#include <mutex>

#include "simulator/listen_address.h"
#include "simulator/platform_simulator.h"
#include "simulator/termination_signals.h"
#include "simulator/virtual_printer.h"

namespace ruvelo::cli {

int RunSimulate(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--listen", "--token", "--new-order-every"}, {}, options, error) ||
        !options.Positional.empty() || options.Find("--listen") == nullptr) {
        std::fprintf(stderr, "ruvelo-print simulate: %s\n",
                     error.empty() ? "uso: simulate --listen HOST:PORTA [--token TOKEN] "
                                     "[--new-order-every SEGUNDOS]"
                                   : error.c_str());
        return 2;
    }
    const simulator::TListenAddress address =
        simulator::ParseListenAddress(*options.Find("--listen"));
    simulator::TSimulatorOptions simOptions;
    simOptions.Host = address.Host;
    simOptions.Port = address.Port;
    if (const std::string* token = options.Find("--token")) simOptions.Token = *token;
    if (const std::string* every = options.Find("--new-order-every")) {
        if (every->empty() || every->size() > 6 ||
            every->find_first_not_of("0123456789") != std::string::npos) {
            std::fprintf(stderr, "ruvelo-print simulate: --new-order-every requer segundos\n");
            return 2;
        }
        simOptions.NewOrderInterval = std::chrono::seconds(std::stoi(*every));
    }
    simulator::TTerminationSignals stop;
    simulator::TPlatformSimulator simulator(simOptions);
    simulator.Start();
    std::printf("Plataforma simulada em %s (controle em %s/_control/state)\n",
                simulator.BaseUrl().c_str(), simulator.BaseUrl().c_str());
    std::fflush(stdout);
    stop.Wait();
    simulator.Stop();
    return 0;
}

int RunVirtualPrinter(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--listen", "--out", "--name"}, {"--paper-out"}, options, error) ||
        !options.Positional.empty() || options.Find("--listen") == nullptr ||
        options.Find("--out") == nullptr) {
        std::fprintf(stderr, "ruvelo-print virtual-printer: %s\n",
                     error.empty() ? "uso: virtual-printer --listen HOST:PORTA --out PASTA "
                                     "[--name NOME] [--paper-out]"
                                   : error.c_str());
        return 2;
    }
    const simulator::TListenAddress address =
        simulator::ParseListenAddress(*options.Find("--listen"));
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
    printer.SetPaperOut(options.Find("--paper-out") != nullptr);
    printer.Start();
    {
        std::lock_guard lock(outputMutex);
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
RUVELO_NOT_BUILT(RunSimulate, "simulate")
RUVELO_NOT_BUILT(RunVirtualPrinter, "virtual-printer")
}  // namespace ruvelo::cli

#endif
