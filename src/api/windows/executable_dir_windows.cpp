// The executable's folder on Windows, from the module file name (long paths included).
#include <windows.h>

#include <string>

#include "api/executable_dir.h"
#include "core/errors.h"

namespace ruvelo {

// Returns the folder holding the running executable. The module's full file name is read into a
// buffer that starts at MAX_PATH characters and doubles whenever the name fills it completely, the
// sign of a truncated result. A zero length throws ERuveloError carrying the system error code.
std::filesystem::path ExecutableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw ERuveloError(Format("Não foi possível localizar o executável (erro %lu)",
                                      static_cast<unsigned long>(GetLastError())));
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
}

}  // namespace ruvelo
