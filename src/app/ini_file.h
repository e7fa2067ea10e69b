// An INI document held in memory: reads keys by the settings file's rules and rewrites single
// keys while keeping every other line (sections, keys, comments, blank lines) as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ruvelo {

// Reading rules: section and key names match without regard to ASCII letter case; a value is the
// text after the first "=" with leading and trailing blanks removed; a value enclosed in a
// matching pair of double or single quotes is read without them. Lines starting with ";" or "#"
// are comments. When a section or key appears twice, the first one counts.
//
// Not thread-safe; a value object with no I/O (the settings store does the file work).
class TIniFile final {
public:
    TIniFile() = default;
    // Accepts LF or CR LF line ends and a leading UTF-8 byte-order mark.
    explicit TIniFile(std::string_view text);

    bool SectionExists(std::string_view section) const;
    // The value of the key, or "" when the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view key) const;
    // Replaces the value of the first matching key, or adds the key at the end of its section,
    // or the section at the end of the document. The value is written as given. Raises
    // ERuveloError when the value holds a line break, which would change the file's structure.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // The whole document with CR LF line ends (the byte-order mark kept when it was read).
    std::string Text() const;

private:
    // Index of the first line of the section's header, or npos.
    size_t FindSection(std::string_view section) const;
    // End of the section that starts at `header` (index of the next header or of the end).
    size_t SectionEnd(size_t header) const;
    // Index of the first key line of the section starting at `header`, or npos.
    size_t FindKey(size_t header, std::string_view key) const;

    std::vector<std::string> FLines;
    bool FBom = false;
};

// Removes leading and trailing blanks (spaces, tabs and other ASCII control characters).
std::string TrimBlanks(std::string_view text);
// ASCII letters compared without regard to case; other bytes exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace ruvelo
