// File names travel through the system as UTF-8 text; this turns one into a path the platform's
// file calls understand (a wide path on Windows, the same bytes on POSIX).
#pragma once

#include <filesystem>
#include <string>

namespace ruvelo {

inline std::filesystem::path PathFromUtf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace ruvelo
