/*
 * Keeps an INI text as its lines so it can be edited and written back with comments, blank lines
 * and key spellings intact. The constructor splits at LF, drops a CR before it and remembers a
 * leading UTF-8 BOM. Lookups scan for a section header, then for a key up to the next header,
 * matching both without regard to ASCII case. WriteString either rewrites a key's line in place or
 * inserts a new one. Text joins the lines with CR LF and puts the BOM back.
 */
#include "app/ini_file.h"

#include "core/errors.h"

namespace ruvelo {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kNone = std::string::npos;

// Every byte up to 0x20 counts as blank, control characters included; bytes of multibyte UTF-8
// never do.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Folds A..Z only; any other byte, UTF-8 included, compares as it is.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsComment(std::string_view trimmed) {
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// The section name of a header line, or false when the line is no header.
bool HeaderName(const std::string& line, std::string& name) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() != '[') return false;
    const size_t close = trimmed.find(']');
    if (close == kNone) return false;
    name = TrimBlanks(std::string_view(trimmed).substr(1, close - 1));
    return true;
}

// Splits a key line at its first "="; false for comments, blank lines and lines without "=".
bool SplitKeyLine(const std::string& line, std::string& key, std::string& value) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || IsComment(trimmed) || trimmed.front() == '[') return false;
    const size_t equals = line.find('=');
    if (equals == kNone) return false;
    key = TrimBlanks(std::string_view(line).substr(0, equals));
    value = TrimBlanks(std::string_view(line).substr(equals + 1));
    return true;
}

// Strips one pair of matching quotes: 'a b' gives a b. Mismatched quotes, or a lone quote
// character, stay as they are.
std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

TIniFile::TIniFile(std::string_view text) {
    // A leading BOM is remembered and left out of the lines; Text writes it back.
    if (text.substr(0, kBom.size()) == kBom) {
        FBom = true;
        text.remove_prefix(kBom.size());
    }
    // A final newline adds no empty line: "a\r\nb\n" gives "a" and "b", and empty text gives no
    // lines at all.
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        FLines.emplace_back(line);
        if (newline == kNone) break;
        text.remove_prefix(newline + 1);
    }
}

// The first header whose name matches wins, so a later duplicate section is never read or written.
size_t TIniFile::FindSection(std::string_view section) const {
    std::string name;
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (HeaderName(FLines[i], name) && EqualsIgnoringAsciiCase(name, section)) return i;
    }
    return kNone;
}

// Returns the index of the next header line, or the line count when this is the last section.
size_t TIniFile::SectionEnd(size_t header) const {
    std::string name;
    size_t i = header + 1;
    while (i < FLines.size() && !HeaderName(FLines[i], name)) ++i;
    return i;
}

size_t TIniFile::FindKey(size_t header, std::string_view key) const {
    const size_t end = SectionEnd(header);
    std::string name;
    std::string value;
    for (size_t i = header + 1; i < end; ++i) {
        if (SplitKeyLine(FLines[i], name, value) && EqualsIgnoringAsciiCase(name, key)) return i;
    }
    return kNone;
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != kNone;
}

// A missing section, a missing key and an empty value all return "".
std::string TIniFile::ReadString(std::string_view section, std::string_view key) const {
    const size_t header = FindSection(section);
    if (header == kNone) return "";
    const size_t line = FindKey(header, key);
    if (line == kNone) return "";
    std::string name;
    std::string value;
    SplitKeyLine(FLines[line], name, value);
    return Unquote(value);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // A value holding CR or LF would become extra lines once Text joins them, so it throws
    // ERuveloError and nothing changes.
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        throw ERuveloError(Format("Valor inválido para a chave %.*s: contém quebra de linha",
                                  static_cast<int>(key.size()), key.data()));
    }
    size_t header = FindSection(section);
    if (header == kNone) {
        // A missing section is appended at the end as a new header, with the key going right under
        // it.
        FLines.push_back("[" + std::string(section) + "]");
        header = FLines.size() - 1;
    }
    const size_t line = FindKey(header, key);
    if (line != kNone) {
        // Keep the key's own spelling; only the value changes.
        const std::string& old = FLines[line];
        // The key part is trimmed and rejoined with "=" and the raw value, so the spaces around
        // "=" are not kept.
        FLines[line] =
            TrimBlanks(std::string_view(old).substr(0, old.find('='))) + "=" + std::string(value);
        return;
    }
    // After the section's last non-blank line, so blank separators stay before the next header.
    size_t insertAt = SectionEnd(header);
    while (insertAt > header + 1 && TrimBlanks(FLines[insertAt - 1]).empty()) --insertAt;
    // Example: for lines "[S]", "a=1", "", "[T]", SectionEnd gives 3. The blank line moves
    // insertAt back to 2, so the new key lands right after "a=1".
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                  std::string(key) + "=" + std::string(value));
}

std::string TIniFile::Text() const {
    // Every line, the last included, ends with CR LF, so text without a final newline gains one.
    std::string text = FBom ? std::string(kBom) : std::string();
    for (const std::string& line : FLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace ruvelo
