/*
 * Builds the URL list shown in the window: a valid index selects a fixed choice; otherwise a URL
 * with any non-whitespace character is appended and selected; otherwise nothing is selected.
 */
#include "gui/url_choices.h"

namespace ruvelo::gui {

TUrlChoiceList UrlChoiceList(const std::vector<std::string>& fixed, int index,
                             const std::string& url) {
    TUrlChoiceList list{fixed, -1};
    if (index >= 0 && index < static_cast<int>(fixed.size())) {
        list.Selected = index;
    } else if (url.find_first_not_of(" \t\r\n") != std::string::npos) {
        list.Items.push_back(url);
        list.Selected = static_cast<int>(list.Items.size()) - 1;
    }
    return list;
}

}  // namespace ruvelo::gui
