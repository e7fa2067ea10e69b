/*
 * Holds the token and URL behind one mutex. Instance is a function-local static, so its first
 * creation is thread-safe.
 */
#include "core/environment.h"

namespace ruvelo {

TEnvironment& TEnvironment::Instance() {
    static TEnvironment instance;
    return instance;
}

std::string TEnvironment::Token() const {
    // The copy is made under the lock, so a concurrent SetToken never yields a half-written value.
    std::lock_guard lock(FMutex);
    return FToken;
}

void TEnvironment::SetToken(const std::string& value) {
    std::lock_guard lock(FMutex);
    FToken = value;
}

std::string TEnvironment::Url() const {
    std::lock_guard lock(FMutex);
    return FUrl;
}

void TEnvironment::SetUrl(const std::string& value) {
    std::lock_guard lock(FMutex);
    FUrl = value;
}

}  // namespace ruvelo
