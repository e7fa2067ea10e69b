// TranslateString over iconv: characters the target lacks get glibc's transliteration or "?".
#include <errno.h>
#include <iconv.h>

#include "posprinter/text_routines.h"

namespace ruvelo {
namespace {

// Code 0 shares the CP1252 name because TranslateString's default source page is 0. Any other
// number gives nullptr, which TranslateString raises as an error.
const char* IconvName(int cp) {
    switch (cp) {
        case 0:
        case 1252:
            return "CP1252";
        case 437:
            return "CP437";
        case 850:
            return "CP850";
        case 852:
            return "CP852";
        case 860:
            return "CP860";
        case 65001:
            return "UTF-8";
        default:
            return nullptr;
    }
}

// Owns one iconv descriptor. iconv_open signals failure with (iconv_t)-1, so Valid tests for that
// value and the destructor closes only a real handle. Copying is deleted so the handle is closed
// once.
class TIconv final {
public:
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~TIconv() {
        if (Valid()) iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return FHandle; }

private:
    iconv_t FHandle;
};

}  // namespace

TBytes TranslateString(const TBytes& S, int CP_Destino, int CP_Atual) {
    const char* to = IconvName(CP_Destino);
    const char* from = IconvName(CP_Atual);
    if (to == nullptr || from == nullptr) {
        throw EPosPrinterException(
            Format("Página de código não suportada: %d", to == nullptr ? CP_Destino : CP_Atual));
    }
    // Equal pages or an empty input return S unchanged without opening a converter, so 0 to 1252
    // is a plain copy.
    if (std::string_view(to) == from || S.empty()) return S;
    // The glibc "//TRANSLIT" suffix asks iconv for approximations of characters the target lacks.
    const std::string target = std::string(to) + "//TRANSLIT";
    TIconv conv(target.c_str(), from);
    if (!conv.Valid()) {
        throw EPosPrinterException(Format("Página de código não suportada: %d", CP_Destino));
    }
    TBytes out;
    // Four output bytes per input byte plus 16 spare. When the buffer fills anyway, iconv reports
    // E2BIG and the loop flushes and calls again.
    std::string buffer(S.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(S.data());
    size_t inLeft = S.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(conv.Get(), &in, &inLeft, &outPtr, &outLeft);
        // Bytes converted before an error are kept, so a failing call still contributes its
        // output.
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // A byte the source code page leaves undefined, or a cut sequence: drop it, never guess.
        ++in;
        --inLeft;
        // Resets the shift state after a skipped byte, so the next call starts from the initial
        // state.
        iconv(conv.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace ruvelo
