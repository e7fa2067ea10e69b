// Name/value line lists for the HTTP transport.
#include "api/string_list.h"

namespace ruvelo {

// Only A–Z are folded. Every other byte, UTF-8 sequences included, must match exactly, and unequal
// lengths fail at once.
bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Goes through operator[], so an index out of range throws std::out_of_range. For "Host: h" with
// ':' as separator, the name is "Host".
std::string_view TStringList::NameOf(int index) const {
    const std::string& line = (*this)[index];
    const size_t pos = line.find(FSeparator);
    if (pos == std::string::npos) return {};
    return std::string_view(line).substr(0, pos);
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = FLines[static_cast<size_t>(i)];
        const size_t pos = line.find(FSeparator);
        if (pos != std::string::npos &&
            SameTextAscii(std::string_view(line).substr(0, pos), name)) {
            return i;
        }
    }
    return -1;
}

// The value starts right after the first separator and is not trimmed. A received
// "Content-Encoding: gzip" gives " gzip", with the blank.
std::string TStringList::Values(std::string_view name) const {
    const int index = IndexOfName(name);
    if (index < 0) return {};
    const std::string& line = FLines[static_cast<size_t>(index)];
    return line.substr(line.find(FSeparator) + 1);
}

// A replaced line keeps its position in the list, but takes `name` as given, so the new spelling
// of the name replaces the old one.
void TStringList::SetValues(std::string_view name, std::string_view value) {
    std::string line(name);
    line += FSeparator;
    line += value;
    const int index = IndexOfName(name);
    if (index < 0) {
        FLines.push_back(std::move(line));
    } else {
        FLines[static_cast<size_t>(index)] = std::move(line);
    }
}

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : FLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace ruvelo
