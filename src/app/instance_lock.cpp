/*
 * Builds the lock file's path by appending ".lock" to the settings file path, and the Portuguese
 * message for a start refused because that lock is held.
 */
#include "app/instance_lock.h"

#include "core/errors.h"

namespace ruvelo {

std::string InstanceLockPath(const std::string& configFile) { return configFile + ".lock"; }

std::string InstanceInUseMessage(const std::string& configFile) {
    return Format(
        "Outra instância do serviço já está em execução com o arquivo de configurações %s; esta "
        "não será iniciada",
        configFile.c_str());
}

}  // namespace ruvelo
