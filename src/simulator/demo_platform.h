// The demonstration set: the simulated platform with a new order now and then, two virtual
// printers (kitchen and counter) and a settings file of its own that points the service at them.
// "ruvelo-print demo" and "ruvelo-tray --demo" run the service over it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ruvelo::simulator {

class TPlatformSimulator;
class TVirtualPrinter;

// Seconds between the demonstration's cycles.
inline constexpr int kDemoIntervalSeconds = 3;

struct TDemoOptions {
    std::filesystem::path OutDir = "demo-out";  // the printers' tickets
    // One line per printed ticket and for the demonstration's own messages; called from the
    // printers' threads too. May be empty.
    std::function<void(const std::string&)> Notice;
};

class TDemoPlatform final {
public:
    // Starts the printers and the platform with two orders waiting and writes the settings file
    // in a temporary folder of its own. Raises ERuveloError when something cannot start.
    explicit TDemoPlatform(TDemoOptions options);
    // Stops everything and removes the temporary folder.
    ~TDemoPlatform();
    TDemoPlatform(const TDemoPlatform&) = delete;
    TDemoPlatform& operator=(const TDemoPlatform&) = delete;

    std::string SettingsFile() const;  // token and URL of the simulated platform
    std::string LogsDir() const;       // for the exchange logs, inside the temporary folder
    // The port strings of the two printers, for the window's printer list.
    std::vector<std::string> Ports() const;
    std::string BaseUrl() const;
    // The lines that tell what runs where; sent to Notice.
    void Announce() const;
    // Stops the platform and the printers (also done by the destructor); safe to call twice.
    void Stop();
    // "Demonstração encerrada: N pedidos criados, M confirmados, K tickets."
    std::string Summary() const;

private:
    TDemoOptions FOptions;
    std::filesystem::path FFolder;
    std::unique_ptr<TVirtualPrinter> FKitchen, FCounter;
    std::unique_ptr<TPlatformSimulator> FPlatform;
    std::string FKitchenPath, FCounterPath;
};

}  // namespace ruvelo::simulator
