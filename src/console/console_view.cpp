/*
 * Forwards log lines to the activity sink and printer entries to the notice sink, and drops either
 * one when its sink is empty. Token, URL choices, selection and timer state are only stored in
 * fields. The two sink factories write through WriteLine.
 */
#include "console/console_view.h"

#include <cstdio>
#include <utility>

namespace ruvelo {
namespace {

void WriteLine(std::FILE* stream, const std::string& text) {
    // The length is passed, so zero bytes inside the text are written too.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    // A supervisor reading a pipe must see each line as it happens, not when a buffer fills.
    std::fflush(stream);
}

}  // namespace

TConsoleView::TConsoleView(TTextSink activity, TTextSink notices)
    : FActivity(std::move(activity)), FNotices(std::move(notices)) {}

void TConsoleView::AppendLog(const std::string& line) {
    if (FActivity) FActivity(line);
}

void TConsoleView::AddPrinter(const std::string& entry) {
    if (FNotices) FNotices(entry);
}

// An index outside the choices, such as -1 or FChoices.size(), clears the selection to "".
void TConsoleView::SelectUrl(int index) {
    FSelectedUrl = (index >= 0 && static_cast<size_t>(index) < FChoices.size())
                       ? FChoices[static_cast<size_t>(index)]
                       : std::string();
}

TTextSink StdoutLineSink() {
    return [](const std::string& text) { WriteLine(stdout, text); };
}

TTextSink StderrLineSink() {
    return [](const std::string& text) { WriteLine(stderr, text); };
}

}  // namespace ruvelo
