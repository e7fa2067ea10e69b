// The folder of the running executable (the default home of the exchange logs).
#pragma once

#include <filesystem>

namespace ruvelo {

// Throws ERuveloError with the system's description when the system cannot tell.
std::filesystem::path ExecutableFolder();

}  // namespace ruvelo
