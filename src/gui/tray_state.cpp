/*
 * Holds the tray's status line and warning flag, which the three setters replace together. The
 * tooltip prefixes the caption and cuts the result to the tooltip limit.
 */
#include "gui/tray_state.h"

#include "core/errors.h"
#include "gui/form_layout.h"

namespace ruvelo::gui {

void TTrayState::SetIdle(const std::string& reason) {
    FStatus = "Serviço parado: " + reason;
    FWarning = true;
}

void TTrayState::SetStarted() {
    FStatus = "Serviço iniciado";
    FWarning = false;
}

void TTrayState::SetCycle(const TCycleSummary& cycle) {
    FStatus = "Último ciclo " + FormatLongTime(cycle.End) + ": " +
              (cycle.Failed ? cycle.Error : TicketsText(cycle.DocumentsPrinted));
    FWarning = cycle.Failed;
}

std::string TTrayState::Tooltip() const {
    const std::string text = std::string(kFormCaption) + "\n" + FStatus;
    // Cut at a code point boundary, leaving room for the ellipsis.
    size_t codePoints = 0;
    // UTF-8 continuation bytes (10xxxxxx) are not counted. On the 127th lead byte the text is cut
    // before it and an ellipsis is added, which makes 127 code points.
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++codePoints == kTooltipMaxCodePoints) return text.substr(0, i) + "…";
    }
    return text;
}

std::string TicketsText(int count) {
    // Counts of zero or less read as none printed.
    if (count <= 0) return "nenhum ticket impresso";
    if (count == 1) return "1 ticket impresso";
    return Format("%d tickets impressos", count);
}

}  // namespace ruvelo::gui
