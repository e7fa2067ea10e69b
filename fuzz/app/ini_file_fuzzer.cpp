// The settings file is edited by hand in stores: any bytes must parse, and writing the two keys
// must keep every other value and read back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ini_file.h"
#include "core/errors.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ruvelo::TIniFile ini(text);

    // Reading the written text gives the same document.
    const std::string written = ini.Text();
    Check(ruvelo::TIniFile(written).Text() == written);

    const std::string otherBefore = ini.ReadString("other", "key");
    const std::string urlBefore = ini.ReadString("client", "url");
    ini.WriteString("client", "token", "tok=en-1234");
    Check(ini.ReadString("client", "token") == "tok=en-1234");
    Check(ini.ReadString("CLIENT", "TOKEN") == "tok=en-1234");
    Check(ini.ReadString("client", "url") == urlBefore);
    Check(ini.ReadString("other", "key") == otherBefore);

    ini.WriteString("client", "url", "");
    Check(ini.ReadString("client", "url").empty());
    Check(ini.ReadString("client", "token") == "tok=en-1234");
    Check(ini.ReadString("other", "key") == otherBefore);

    try {
        ini.WriteString("client", "token", text);  // arbitrary bytes as a value
    } catch (const ruvelo::ERuveloError&) {
        // Line breaks are refused; anything else is written.
    }
    return 0;
}
