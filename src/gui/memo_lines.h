// The activity memo keeps the newest lines only, so a window left open for months does not grow
// without end.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace ruvelo::gui {

inline constexpr size_t kMemoMaxLines = 5000;

// Counts the memo's lines for a window whose edit control cannot cap itself. Not thread-safe.
class TMemoLines final {
public:
    explicit TMemoLines(size_t maxLines = kMemoMaxLines) : FMaxLines(maxLines) {}
    // Records a log entry (a line break in it makes further lines) and returns how many of the
    // oldest lines the memo must drop to keep at most the maximum.
    size_t Append(const std::string& entry);
    size_t Count() const { return FCount; }

private:
    size_t FMaxLines;
    size_t FCount = 0;
};

}  // namespace ruvelo::gui
