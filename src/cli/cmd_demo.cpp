// "demo": the whole service in one process against the simulated platform and two virtual
// printers (kitchen and counter), until Ctrl+C. Only where the simulator library is built.
#include "cli/commands.h"

#ifdef RUVELO_HAVE_SIMULATOR

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>

#include "console/headless_service.h"
#include "console/signal_stop.h"
#include "core/errors.h"
#include "simulator/platform_simulator.h"
#include "simulator/virtual_printer.h"

namespace ruvelo::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kDemoIntervalSeconds = 3;
constexpr auto kDemoNewOrderEvery = std::chrono::seconds(20);

// A folder of our own for the settings file and the exchange logs, removed at the end.
class TDemoFolder final {
public:
    TDemoFolder() {
        std::string pattern = (fs::temp_directory_path() / "ruvelo-demo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw ERuveloError("Não foi possível criar a pasta temporária da demonstração");
        }
        FPath = pattern;
    }
    ~TDemoFolder() {
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    TDemoFolder(const TDemoFolder&) = delete;
    TDemoFolder& operator=(const TDemoFolder&) = delete;
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// The settings file holds the token: readable by its owner only.
void WriteSettings(const fs::path& path, const std::string& token, const std::string& url) {
    const std::string text = "[client]\r\ntoken=" + token + "\r\nurl=" + url + "\r\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw ERuveloError("Não foi possível gravar " + path.string());
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            throw ERuveloError("Não foi possível gravar " + path.string());
        }
        written += static_cast<size_t>(n);
    }
    ::close(fd);
}

std::string RandomToken() {
    std::random_device device;
    std::string token = "demo-";
    for (int i = 0; i < 16; ++i) token += "0123456789abcdef"[device() % 16];
    return token;
}

}  // namespace

int RunDemo(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--out"}, {}, options, error)) return UsageError("demo", error);
    if (!options.Positional.empty()) {
        return UsageError("demo", "argumento inesperado: " + options.Positional.front());
    }
    const fs::path out = options.Find("--out") ? *options.Find("--out") : "demo-out";

    // Signals first, so that the server threads started below never take them.
    TStopToken stop;
    TSignalStop signals(stop);

    std::mutex noticeMutex;
    auto notice = [&noticeMutex](const std::string& line) {
        std::lock_guard lock(noticeMutex);
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    simulator::TVirtualPrinter kitchen({"127.0.0.1", 0, out, "cozinha", notice});
    simulator::TVirtualPrinter counter({"127.0.0.1", 0, out, "balcao", notice});
    kitchen.Start();
    counter.Start();
    const std::string kitchenPath = Format("TCP:127.0.0.1:%d", kitchen.Port());
    const std::string counterPath = Format("TCP:127.0.0.1:%d", counter.Port());

    simulator::TSimulatorOptions simOptions;
    simOptions.Token = RandomToken();
    simOptions.NewOrderInterval = kDemoNewOrderEvery;
    simOptions.Seed = std::random_device()();
    simulator::TPlatformSimulator platform(simOptions);
    nlohmann::json configuration = simulator::TPlatformSimulator::DefaultConfiguration();
    configuration["printing_groups"] = nlohmann::json::array({{{"id", 1},
                                                               {"name", "Cozinha"},
                                                               {"printer_path", kitchenPath},
                                                               {"columns", 42},
                                                               {"template", "cozinha"},
                                                               {"default", false}},
                                                              {{"id", 2},
                                                               {"name", "Balcão"},
                                                               {"printer_path", counterPath},
                                                               {"columns", 48},
                                                               {"template", "balcao"},
                                                               {"default", true}}});
    platform.SetConfiguration(configuration);
    platform.Start();
    platform.CreateOrder(1);
    platform.CreateOrder(2);

    TDemoFolder folder;
    const fs::path settings = folder.Path() / "ruvelo.ini";
    WriteSettings(settings, simOptions.Token, platform.BaseUrl());

    notice("Demonstração: plataforma simulada em " + platform.BaseUrl());
    notice("Impressora da cozinha: " + kitchenPath + ", do balcão: " + counterPath);
    notice(Format("Tickets em %s (um pedido novo a cada %lld s). Ctrl+C encerra.",
                  fs::absolute(out).string().c_str(),
                  static_cast<long long>(kDemoNewOrderEvery.count())));

    TServiceOptions service;
    service.ConfigFile = settings.string();
    service.LogsDir = (folder.Path() / "logs").string();
    service.IntervalSeconds = kDemoIntervalSeconds;
    service.ListPorts = [kitchenPath, counterPath] {
        return std::vector<std::string>{kitchenPath, counterPath};
    };
    service.Notices = notice;
    const int status = RunHeadlessService(service, stop);
    signals.ServiceFinished();

    platform.Stop();
    kitchen.Stop();
    counter.Stop();
    const simulator::TSimulatorState state = platform.State();
    notice(Format("Demonstração encerrada: %d pedidos criados, %d confirmados, %zu tickets.",
                  state.OrdersCreated, state.OrdersAccepted,
                  kitchen.JobCount() + counter.JobCount()));
    return status;
}

}  // namespace ruvelo::cli

#else

#include "cli/not_built.h"

namespace ruvelo::cli {
RUVELO_NOT_BUILT(RunDemo, "demo")
}  // namespace ruvelo::cli

#endif
