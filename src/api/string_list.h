// An ordered list of text lines read as name/value pairs: the transport's header and cookie lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ruvelo {

// A line's name is the text before its first separator and its value everything after it,
// untrimmed. Name look-ups ignore ASCII letter case and take the first matching line.
class TStringList {
public:
    explicit TStringList(char separator) : FSeparator(separator) {}

    char Separator() const { return FSeparator; }
    int Count() const { return static_cast<int>(FLines.size()); }
    const std::vector<std::string>& Lines() const { return FLines; }
    const std::string& operator[](int index) const { return FLines.at(static_cast<size_t>(index)); }

    void Add(std::string line) { FLines.push_back(std::move(line)); }
    void Clear() { FLines.clear(); }
    // Takes the other list's lines; the separator stays.
    void Assign(const TStringList& other) { FLines = other.FLines; }
    void Assign(std::vector<std::string> lines) { FLines = std::move(lines); }

    // The name of a line: empty when the line has no separator.
    std::string_view NameOf(int index) const;
    // Index of the first line named `name`, or -1.
    int IndexOfName(std::string_view name) const;
    // Value of the first line named `name`; empty when there is none.
    std::string Values(std::string_view name) const;
    // Replaces the first line named `name` by "name<sep>value", or appends one. An empty value
    // still gives a line (the bare name and separator).
    void SetValues(std::string_view name, std::string_view value);

    // The lines joined, each followed by CR LF.
    std::string Text() const;

private:
    char FSeparator;
    std::vector<std::string> FLines;
};

// ASCII case-insensitive equality (header and cookie names).
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace ruvelo
