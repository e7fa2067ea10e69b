// TranslateString over the Windows code-page converters (default best-fit handling).
#include <windows.h>

#include "posprinter/text_routines.h"

namespace ruvelo {
namespace {

// Maps a code-page number to its Windows identifier: 0 is taken as 1252, only the listed pages and
// UTF-8 pass, and a return of 0 marks the page as unsupported.
UINT CodePage(int cp) {
    switch (cp) {
        case 0:
        case 1252:
            return 1252;
        case 437:
        case 850:
        case 852:
        case 860:
            return static_cast<UINT>(cp);
        case 65001:
            return CP_UTF8;
        default:
            return 0;
    }
}

}  // namespace

TBytes TranslateString(const TBytes& S, int CP_Destino, int CP_Atual) {
    const UINT to = CodePage(CP_Destino);
    const UINT from = CodePage(CP_Atual);
    if (to == 0 || from == 0) {
        throw EPosPrinterException(
            Format("Página de código não suportada: %d", to == 0 ? CP_Destino : CP_Atual));
    }
    // The support check runs first, so an unsupported page throws even for empty input; the same
    // page on both sides returns the bytes untouched.
    if (to == from || S.empty()) return S;
    const int inLen = static_cast<int>(S.size());
    // Each converter is called twice: first with a null buffer to learn the needed length, then to
    // fill a buffer of exactly that size. A failed measure gives empty bytes.
    const int wideLen = MultiByteToWideChar(from, 0, S.data(), inLen, nullptr, 0);
    if (wideLen <= 0) return {};
    std::wstring wide(static_cast<size_t>(wideLen), L'\0');
    MultiByteToWideChar(from, 0, S.data(), inLen, wide.data(), wideLen);
    const int outLen =
        WideCharToMultiByte(to, 0, wide.data(), wideLen, nullptr, 0, nullptr, nullptr);
    if (outLen <= 0) return {};
    TBytes out(static_cast<size_t>(outLen), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideLen, out.data(), outLen, nullptr, nullptr);
    return out;
}

}  // namespace ruvelo
