// Text routines of the printing engine: code-page conversion, accent removal, log-safe printing of
// byte strings, byte-counting justification, character filters and little-endian integers.
// Byte strings (TBytes) carry no encoding; display texts are UTF-8. Nothing here throws on odd
// input: malformed UTF-8 is skipped byte by byte and characters a target lacks are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace ruvelo {

// Windows-1252 bytes -> UTF-8. The five bytes Windows-1252 leaves undefined (81 8D 8F 90 9D) become
// the code points of the same value.
std::string Cp1252ToUtf8(std::string_view text);

// UTF-8 -> Windows-1252. ASCII passes unchanged; a character without a Windows-1252 byte is
// dropped, and so is every byte of a malformed sequence.
TBytes Utf8ToCp1252(std::string_view text);

// `S` converted from code page `CP_Atual` to `CP_Destino` (437, 850, 852, 860, 1252, 65001 = UTF-8)
// with the platform's converters; characters the target lacks get its best-fit or "?". CP_Atual 0
// stands for Windows-1252, the only text the engine ever passes with it. An unknown code-page
// number raises EPosPrinterException.
TBytes TranslateString(const TBytes& S, int CP_Destino, int CP_Atual = 0);

// UTF-8 -> plain ASCII: accented letters lose their accents (table of the engine), and any byte
// other than BS, LF, CR or 32..126 becomes a space.
std::string TiraAcentos(std::string_view text);

// A log-safe rendering of bytes: 32..126 copied, common controls named ("[ESC]", "[LF]"), the
// rest as "[<decimal>]".
std::string TranslateUnprintable(const TBytes& s);

// Exactly nLen bytes (empty when nLen <= 0), counting bytes, not characters. A longer `s` is cut
// to its first nLen bytes.
TBytes PadRightA(const TBytes& s, int nLen, char Caracter = ' ');
TBytes PadLeftA(const TBytes& s, int nLen, char Caracter = ' ');
// The odd filler byte goes to the right.
TBytes PadCenterA(const TBytes& s, int nLen, char Caracter = ' ');

// The bytes '0'..'9' of `s`, in order.
TBytes OnlyNumber(const TBytes& s);
// The bytes of `s` that occur in `charSet`, in order.
TBytes OnlyCharsInSet(const TBytes& s, std::string_view charSet);

// `BytesStr` bytes of `AInteger`, least significant first (258, 2 -> 02 01).
TBytes IntToLEStr(int32_t AInteger, int BytesStr = 2);

}  // namespace ruvelo
