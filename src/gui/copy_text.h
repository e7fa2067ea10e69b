// What "Copiar" puts on the clipboard for a printer list entry.
#pragma once

#include <string>

namespace ruvelo::gui {

// Everything after the first "-" of `entry`, without leading and trailing blanks: the entry
// "2 - RAW:EPSON TM-T20" gives "RAW:EPSON TM-T20" (a "-" in the name stays). An entry without a
// "-" gives "".
std::string PortOfEntry(const std::string& entry);

}  // namespace ruvelo::gui
