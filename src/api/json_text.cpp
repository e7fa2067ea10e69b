// The reader's lexer handles one character at a time through two growing buffers, which made a
// 200-order print queue (400 kB of Base64) take over 2 ms. Long plain strings are copied out
// instead, and the reader sees a short placeholder string in their place.
#include "api/json_text.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ruvelo {

namespace {

using nlohmann::json;

// A placeholder is a string value holding NUL and the decimal index of the cut-out string. A
// value of the text itself can only hold NUL through the escape \u0000, and texts holding that
// sequence are read as they are, so no value of the text is ever taken for a placeholder.
constexpr std::string_view kNulEscape = "\\u0000";

json ParsePlain(std::string_view text) { return json::parse(text.begin(), text.end()); }

bool FollowedByColon(std::string_view text, std::size_t i) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    return i < text.size() && text[i] == ':';
}

// Puts the cut-out strings back. Iterative: a deeply nested text must not exhaust the stack.
void Restore(json& root, const std::vector<std::string_view>& spliced) {
    std::vector<json*> pending{&root};
    while (!pending.empty()) {
        json& value = *pending.back();
        pending.pop_back();
        if (value.is_string()) {
            std::string& text = value.get_ref<std::string&>();
            if (text.size() < 2 || text[0] != '\0') continue;
            const std::size_t index = std::stoul(text.substr(1));
            text.assign(spliced.at(index));
        } else if (value.is_structured()) {
            for (json& element : value) pending.push_back(&element);
        }
    }
}

}  // namespace

json ParseJsonText(std::string_view text, std::size_t splicedMinLength) {
    if (splicedMinLength == 0) splicedMinLength = 1;
    if (text.size() < splicedMinLength || text.find(kNulEscape) != std::string_view::npos) {
        return ParsePlain(text);
    }
    // String boundaries are found as the reader's lexer finds them: a quote outside a string
    // opens one, a backslash inside takes the next character along, a quote closes it. Up to the
    // first place where the reader would fail, both agree, and a cut-out string is a valid string
    // token either way, so the shortened text fails exactly where the whole one does; it is then
    // read again whole, for the reader's own error. Member names are never cut out.
    std::string shortened;
    std::vector<std::string_view> spliced;
    std::size_t copied = 0;
    const std::size_t size = text.size();
    const char* data = text.data();
    for (std::size_t i = 0; i < size;) {
        if (data[i] != '"') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        bool plain = true;
        while (end < size) {
            const auto c = static_cast<unsigned char>(data[end]);
            if (c == '"') break;
            if (c == '\\') {
                plain = false;
                end += 2;
                continue;
            }
            plain = plain && c >= 0x20 && c <= 0x7F;
            ++end;
        }
        if (end >= size) break;  // never closed: left to the reader
        const std::size_t length = end - i - 1;
        if (plain && length >= splicedMinLength && !FollowedByColon(text, end + 1)) {
            if (shortened.empty()) shortened.reserve(size / 8 + 64);
            shortened.append(data + copied, i - copied);
            shortened += "\"\\u0000";
            shortened += std::to_string(spliced.size());
            shortened += '"';
            spliced.push_back(text.substr(i + 1, length));
            copied = end + 1;
        }
        i = end + 1;
    }
    if (spliced.empty()) return ParsePlain(text);
    shortened.append(data + copied, size - copied);

    json root;
    try {
        root = ParsePlain(shortened);
    } catch (const json::exception&) {
        return ParsePlain(text);  // throws the reader's refusal of the whole text
    }
    Restore(root, spliced);
    return root;
}

}  // namespace ruvelo
