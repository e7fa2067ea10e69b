// The demonstration set of "ruvelo-print demo" and the windows' --demo.
#include "simulator/demo_platform.h"

#include <fstream>
#include <random>

#include "core/errors.h"
#include "core/paths.h"

namespace ruvelo::simulator {

namespace {

namespace fs = std::filesystem;

constexpr auto kNewOrderEvery = std::chrono::seconds(20);

std::string RandomToken() {
    std::random_device device;
    std::string token = "demo-";
    for (int i = 0; i < 16; ++i) token += "0123456789abcdef"[device() % 16];
    return token;
}

// A folder of our own, readable by its owner only: it holds the settings file with the token.
// create_directory is false for a folder that already exists: never share one.
fs::path NewPrivateFolder() {
    std::random_device device;
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = fs::temp_directory_path(error) / Format("ruvelo-demo-%08x", device());
        if (!error && fs::create_directory(path, error) && !error) {
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, error);
            return path;
        }
    }
    throw ERuveloError("Não foi possível criar a pasta temporária da demonstração");
}

}  // namespace

TDemoPlatform::TDemoPlatform(const fs::path& outDir, std::function<void(const std::string&)> notice)
    : FOut(outDir) {
    FKitchen = std::make_unique<TVirtualPrinter>(
        TVirtualPrinterOptions{"127.0.0.1", 0, outDir, "cozinha", notice});
    FCounter = std::make_unique<TVirtualPrinter>(
        TVirtualPrinterOptions{"127.0.0.1", 0, outDir, "balcao", notice});
    FKitchen->Start();
    FCounter->Start();
    const std::vector<std::string> ports = Ports();

    TSimulatorOptions options;
    options.Token = RandomToken();
    options.NewOrderInterval = kNewOrderEvery;
    options.Seed = std::random_device()();
    FPlatform = std::make_unique<TPlatformSimulator>(options);
    nlohmann::json configuration = TPlatformSimulator::DefaultConfiguration();
    configuration["printing_groups"] = nlohmann::json::array({{{"id", 1},
                                                               {"name", "Cozinha"},
                                                               {"printer_path", ports[0]},
                                                               {"columns", 42},
                                                               {"template", "cozinha"},
                                                               {"default", false}},
                                                              {{"id", 2},
                                                               {"name", "Balcão"},
                                                               {"printer_path", ports[1]},
                                                               {"columns", 48},
                                                               {"template", "balcao"},
                                                               {"default", true}}});
    FPlatform->SetConfiguration(configuration);
    FPlatform->Start();
    FPlatform->CreateOrder(1);
    FPlatform->CreateOrder(2);

    FFolder = NewPrivateFolder();
    std::ofstream settings(FFolder / "ruvelo.ini", std::ios::binary | std::ios::trunc);
    settings << "[client]\r\ntoken=" << options.Token << "\r\nurl=" << FPlatform->BaseUrl()
             << "\r\n";
    settings.close();
    if (!settings) {
        throw ERuveloError("Não foi possível gravar " + PathToUtf8(FFolder / "ruvelo.ini"));
    }
}

TDemoPlatform::~TDemoPlatform() {
    Stop();
    std::error_code ignored;
    if (!FFolder.empty()) fs::remove_all(FFolder, ignored);
}

std::string TDemoPlatform::SettingsFile() const { return PathToUtf8(FFolder / "ruvelo.ini"); }

std::string TDemoPlatform::LogsDir() const { return PathToUtf8(FFolder / "logs"); }

std::vector<std::string> TDemoPlatform::Ports() const {
    return {Format("TCP:127.0.0.1:%d", FKitchen->Port()),
            Format("TCP:127.0.0.1:%d", FCounter->Port())};
}

std::string TDemoPlatform::Description() const {
    const std::vector<std::string> ports = Ports();
    std::error_code ignored;
    return "Demonstração: plataforma simulada em " + FPlatform->BaseUrl() +
           "\nImpressora da cozinha: " + ports[0] + ", do balcão: " + ports[1] +
           Format("\nTickets em %s (um pedido novo a cada %lld s).",
                  PathToUtf8(fs::absolute(FOut, ignored)).c_str(),
                  static_cast<long long>(kNewOrderEvery.count()));
}

void TDemoPlatform::Stop() {
    if (FPlatform) FPlatform->Stop();
    if (FKitchen) FKitchen->Stop();
    if (FCounter) FCounter->Stop();
}

std::string TDemoPlatform::Summary() const {
    const TSimulatorState state = FPlatform->State();
    return Format("Demonstração encerrada: %d pedidos criados, %d confirmados, %zu tickets.",
                  state.OrdersCreated, state.OrdersAccepted,
                  FKitchen->JobCount() + FCounter->JobCount());
}

}  // namespace ruvelo::simulator
