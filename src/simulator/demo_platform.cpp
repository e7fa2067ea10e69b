/*
 * Assembles a self-contained demonstration. Two virtual printers listen on the loopback address
 * and are started first, so their real ports can be read back and written into the simulator's
 * printing groups. The simulated platform then starts with two orders. Last, a private temporary
 * folder receives a settings file with the platform's token and URL; if that write fails, the
 * folder is removed again. Stop shuts the platform down before the printers, and the destructor
 * calls Stop before deleting the folder.
 */
#include "simulator/demo_platform.h"

#include <chrono>
#include <fstream>
#include <random>

#include "core/errors.h"
#include "core/paths.h"
#include "simulator/platform_simulator.h"
#include "simulator/virtual_printer.h"

namespace ruvelo::simulator {
namespace {

namespace fs = std::filesystem;

// Given to the simulator as its new-order interval and reported by Announce.
constexpr auto kDemoNewOrderEvery = std::chrono::seconds(20);

// Each digit is one random_device draw taken modulo 16. The result is used for the folder name and
// the demo token.
std::string RandomHex(int digits) {
    std::random_device device;
    std::string text;
    for (int i = 0; i < digits; ++i) text += "0123456789abcdef"[device() % 16];
    return text;
}

// A folder of our own, readable by its owner only: the settings file in it holds the token.
fs::path MakePrivateFolder() {
    // Up to 100 random names are tried. create_directory returns false when the name already
    // exists, so a clash just moves on to the next attempt.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = fs::temp_directory_path() / ("ruvelo-demo-" + RandomHex(8));
        std::error_code error;
        if (fs::create_directory(path, error)) {
            fs::permissions(path, fs::perms::owner_all, error);
            return path;
        }
    }
    throw ERuveloError("Não foi possível criar a pasta temporária da demonstração");
}

// Writes a [client] section with CRLF line ends. The stream is checked after close, so a failure
// while writing or flushing throws.
void WriteSettings(const fs::path& path, const std::string& token, const std::string& url) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "[client]\r\ntoken=" << token << "\r\nurl=" << url << "\r\n";
    out.close();
    if (!out) throw ERuveloError("Não foi possível gravar " + path.string());
}

}  // namespace

TDemoPlatform::TDemoPlatform(TDemoOptions options) : FOptions(std::move(options)) {
    // Wraps the optional callback so the printers can call it unconditionally.
    auto notice = [log = FOptions.Notice](const std::string& line) {
        if (log) log(line);
    };
    FKitchen = std::make_unique<TVirtualPrinter>(
        TVirtualPrinterOptions{"127.0.0.1", 0, FOptions.OutDir, "cozinha", notice});
    FCounter = std::make_unique<TVirtualPrinter>(
        TVirtualPrinterOptions{"127.0.0.1", 0, FOptions.OutDir, "balcao", notice});
    FKitchen->Start();
    FCounter->Start();
    // Read only after Start, since the options asked for port 0.
    FKitchenPath = Format("TCP:127.0.0.1:%d", FKitchen->Port());
    FCounterPath = Format("TCP:127.0.0.1:%d", FCounter->Port());

    TSimulatorOptions simOptions;
    simOptions.Token = "demo-" + RandomHex(16);
    simOptions.NewOrderInterval = kDemoNewOrderEvery;
    simOptions.Seed = std::random_device()();
    FPlatform = std::make_unique<TPlatformSimulator>(simOptions);
    // Replaces the default printing groups with two groups: kitchen at 42 columns, and counter at
    // 48 columns as the default group.
    nlohmann::json configuration = TPlatformSimulator::DefaultConfiguration();
    configuration["printing_groups"] = nlohmann::json::array({{{"id", 1},
                                                               {"name", "Cozinha"},
                                                               {"printer_path", FKitchenPath},
                                                               {"columns", 42},
                                                               {"template", "cozinha"},
                                                               {"default", false}},
                                                              {{"id", 2},
                                                               {"name", "Balcão"},
                                                               {"printer_path", FCounterPath},
                                                               {"columns", 48},
                                                               {"template", "balcao"},
                                                               {"default", true}}});
    FPlatform->SetConfiguration(configuration);
    FPlatform->Start();
    FPlatform->CreateOrder(1);
    FPlatform->CreateOrder(2);

    // If the settings cannot be written, the new folder is removed and the error is rethrown. The
    // members already built are then destroyed with the failed object.
    FFolder = MakePrivateFolder();
    try {
        WriteSettings(FFolder / "ruvelo.ini", simOptions.Token, FPlatform->BaseUrl());
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
        throw;
    }
}

TDemoPlatform::~TDemoPlatform() {
    Stop();
    std::error_code ignored;
    fs::remove_all(FFolder, ignored);
}

// UTF-8 like every path the service handles (a Windows user name may hold accents).
std::string TDemoPlatform::SettingsFile() const { return PathToUtf8(FFolder / "ruvelo.ini"); }
std::string TDemoPlatform::LogsDir() const { return PathToUtf8(FFolder / "logs"); }
std::vector<std::string> TDemoPlatform::Ports() const { return {FKitchenPath, FCounterPath}; }
std::string TDemoPlatform::BaseUrl() const { return FPlatform->BaseUrl(); }

void TDemoPlatform::Announce() const {
    if (!FOptions.Notice) return;
    FOptions.Notice("Demonstração: plataforma simulada em " + FPlatform->BaseUrl());
    FOptions.Notice("Impressora da cozinha: " + FKitchenPath + ", do balcão: " + FCounterPath);
    FOptions.Notice(Format("Tickets em %s (um pedido novo a cada %lld s).",
                           PathToUtf8(fs::absolute(FOptions.OutDir)).c_str(),
                           static_cast<long long>(kDemoNewOrderEvery.count())));
}

// The platform stops before the printers its groups point at.
void TDemoPlatform::Stop() {
    FPlatform->Stop();
    FKitchen->Stop();
    FCounter->Stop();
}

// The ticket count is the sum of both printers' job counts.
std::string TDemoPlatform::Summary() const {
    const TSimulatorState state = FPlatform->State();
    return Format("Demonstração encerrada: %d pedidos criados, %d confirmados, %zu tickets.",
                  state.OrdersCreated, state.OrdersAccepted,
                  FKitchen->JobCount() + FCounter->JobCount());
}

}  // namespace ruvelo::simulator
