// The URL choice list as the window shows it. The list allows no free typing, so a settings URL
// that is none of the fixed choices is shown as a fourth one: otherwise the next update would save
// an empty URL and the service would stop at its next start.
#pragma once

#include <string>
#include <vector>

namespace ruvelo::gui {

struct TUrlChoiceList {
    std::vector<std::string> Items;
    int Selected = -1;  // -1: nothing selected
};

// The list for a load that selected `index` of `fixed` (-1: the URL is none of them) with the
// loaded URL `url`: the fixed choices, plus `url` as a fourth selected choice when `index` is -1
// and `url` is not blank.
TUrlChoiceList UrlChoiceList(const std::vector<std::string>& fixed, int index,
                             const std::string& url);

}  // namespace ruvelo::gui
