/*
 * Counts memo lines and tells how many of the oldest to drop once past the cap.
 */
#include "gui/memo_lines.h"

#include <algorithm>

namespace ruvelo::gui {

size_t TMemoLines::Append(const std::string& entry) {
    FCount += 1 + static_cast<size_t>(std::count(entry.begin(), entry.end(), '\n'));
    if (FCount <= FMaxLines) return 0;
    // Cap 5000 at 4999 lines, plus an entry with one break: 5001, so drop 1.
    const size_t drop = FCount - FMaxLines;
    FCount = FMaxLines;
    return drop;
}

}  // namespace ruvelo::gui
