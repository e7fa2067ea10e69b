#include "gui/single_instance.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <thread>

#include "core/errors.h"

namespace ruvelo::gui {

std::string ActivationChannelName(const std::string& configFile) {
    // The canonical path of the lock file: the same settings file reached by another spelling
    // (relative, through a link) meets the same channel. FNV-1a keeps the name short.
    std::error_code error;
    std::filesystem::path path = std::filesystem::u8path(InstanceLockPath(configFile));
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (!error) path = canonical;
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : path.u8string()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return Format("ruvelo-tray-%016llx", static_cast<unsigned long long>(hash));
}

TInstanceClaim ClaimInstance(const std::string& configFile, std::function<void()> activate,
                             TInstanceOwnership& owned, std::string& message) {
    const std::string channel = ActivationChannelName(configFile);
    try {
        owned.Lock = TInstanceLock::TryAcquire(configFile);
    } catch (const std::exception& e) {
        // No lock file can be made beside the settings: run unguarded rather than not at all.
        message = e.what();
        return TInstanceClaim::Owner;
    }
    if (!owned.Lock) {
        // The holder may be a window that has just taken the lock and is opening its channel.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (SendActivation(channel)) {
                message = Format(
                    "O Ruvelo Printing Service já está aberto com o arquivo de configurações %s; "
                    "a janela dele foi trazida para a frente",
                    configFile.c_str());
                return TInstanceClaim::OtherActivated;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        message = InstanceInUseMessage(configFile);
        return TInstanceClaim::Refused;
    }
    try {
        owned.Listener = ListenForActivation(channel, std::move(activate));
    } catch (const std::exception& e) {
        // Still the only service on this file; a later start just cannot bring it to the front.
        message = e.what();
    }
    return TInstanceClaim::Owner;
}

}  // namespace ruvelo::gui
