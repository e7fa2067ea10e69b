// Reading ESC/POS byte streams back: a scanner that splits a stream into text runs and whole
// commands (usable on a stream that is still arriving), and a renderer that turns a whole stream
// into readable UTF-8 text with the commands shown as short marks ("[BOLD]", "[CUT]", "[QR:...]").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/errors.h"

namespace ruvelo::simulator {

// One piece of an ESC/POS stream.
struct TEscPosPiece {
    enum class TKind {
        Text,           // printable bytes (0x20..0xFF except DEL), no command among them
        Control,        // one command or control byte; Length covers its parameters and data
        StatusRequest,  // a real-time status request DLE EOT n (Length 3, or 4 for n = 7 or 8)
        InfoRequest,    // GS I n, a request for printer information
    };
    TKind Kind = TKind::Text;
    size_t Length = 0;  // bytes of the stream this piece covers
    int Parameter = 0;  // n of the status or information request
};

// Reads the piece that starts at `pos` (pos < data.size()). Returns false when the stream ends
// in the middle of a command whose length it announces, so the caller can wait for more bytes;
// `out` is then untouched. Never throws and never reads past `data`.
bool ScanEscPos(std::string_view data, size_t pos, TEscPosPiece& out);

// A readable rendering of a whole stream: text in Windows-1252 becomes UTF-8 (after ESC t 16, and
// by default), line feeds stay line feeds, and commands become marks. A command cut off at the
// end of the stream shows as "[INCOMPLETO: n bytes]".
std::string RenderEscPos(const TBytes& data);

}  // namespace ruvelo::simulator
