/*
 * Extracts the text after a printer entry's first dash, trimmed of spaces, tabs and line breaks,
 * for the clipboard.
 */
#include "gui/copy_text.h"

namespace ruvelo::gui {

std::string PortOfEntry(const std::string& entry) {
    const size_t dash = entry.find('-');
    if (dash == std::string::npos) return {};
    const char* blanks = " \t\r\n";
    const size_t first = entry.find_first_not_of(blanks, dash + 1);
    if (first == std::string::npos) return {};
    // Never npos here, because a non-blank character was found at first.
    const size_t last = entry.find_last_not_of(blanks);
    return entry.substr(first, last - first + 1);
}

}  // namespace ruvelo::gui
