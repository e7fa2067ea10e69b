// The demonstration set: the simulated platform with a new order every 20 s, two virtual printers
// (kitchen and counter) and a settings file of its own, so the service can be seen working with
// no account and no printer. Used by "ruvelo-print demo" and the windows' --demo.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/platform_simulator.h"
#include "simulator/virtual_printer.h"

namespace ruvelo::simulator {

class TDemoPlatform final {
public:
    // `notice` receives the printers' lines, from their threads. Starts everything; throws
    // ERuveloError when a server cannot start or the temporary folder cannot be made.
    TDemoPlatform(const std::filesystem::path& outDir,
                  std::function<void(const std::string&)> notice);
    ~TDemoPlatform();  // stops the servers and removes the temporary folder
    TDemoPlatform(const TDemoPlatform&) = delete;
    TDemoPlatform& operator=(const TDemoPlatform&) = delete;

    std::string SettingsFile() const;        // UTF-8; token and URL of the simulated platform
    std::string LogsDir() const;             // UTF-8; inside the temporary folder
    std::vector<std::string> Ports() const;  // the two printers' port strings
    std::string Description() const;         // what runs where, for the operator
    void Stop();
    std::string Summary() const;  // orders created and confirmed, tickets printed

    static constexpr int kIntervalSeconds = 3;

private:
    std::filesystem::path FOut, FFolder;
    std::unique_ptr<TVirtualPrinter> FKitchen, FCounter;
    std::unique_ptr<TPlatformSimulator> FPlatform;
};

}  // namespace ruvelo::simulator
