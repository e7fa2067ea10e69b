// The executable's folder on Linux, from /proc/self/exe.
#include <cerrno>
#include <cstring>
#include <system_error>

#include "api/executable_dir.h"
#include "core/errors.h"

namespace ruvelo {

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    // /proc/self/exe links to the running binary; the error_code form reports failure instead of
    // throwing.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw ERuveloError(
            Format("Não foi possível localizar o executável: %s", error.message().c_str()));
    }
    // parent_path drops the file name, leaving its folder.
    return exe.parent_path();
}

}  // namespace ruvelo
