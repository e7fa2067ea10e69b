// The tray icon's tooltip and picture: the service's state and the time and result of the last
// cycle, with the warning picture while the service is stopped or the last cycle failed.
#pragma once

#include <string>

#include "core/clock.h"

namespace ruvelo::gui {

struct TCycleSummary {
    TDateTime End{};           // when the cycle ended (local time)
    bool Failed = false;       // the cycle ended by an exception
    int DocumentsPrinted = 0;  // printed and confirmed
    std::string Error;         // the exception's message when Failed
};

// Windows cuts a tray tooltip at 127 UTF-16 units; Tooltip() stays below that.
inline constexpr size_t kTooltipMaxCodePoints = 127;

class TTrayState final {
public:
    void SetIdle(const std::string& reason);  // start-up found no usable settings or failed
    void SetStarted();                        // start-up created the workflow
    void SetCycle(const TCycleSummary& cycle);

    // One line: "Iniciando", "Serviço iniciado", "Serviço parado: <reason>",
    // "Último ciclo 12:30:05: 3 tickets impressos" or "Último ciclo 12:30:05: <error>".
    const std::string& Status() const { return FStatus; }
    // The caption, a line break and Status(), cut to kTooltipMaxCodePoints code points.
    std::string Tooltip() const;
    bool Warning() const { return FWarning; }

private:
    std::string FStatus = "Iniciando";
    bool FWarning = false;
};

// "nenhum ticket impresso", "1 ticket impresso", "3 tickets impressos".
std::string TicketsText(int count);

}  // namespace ruvelo::gui
