// The window's control identifiers, class name and private messages, shared with the tests that
// drive the window from another process.
#pragma once

#include <windows.h>

#include "gui/win32/resource_ids.h"

namespace ruvelo::gui {

inline constexpr wchar_t kFormClassName[] = L"TForm1";
inline constexpr wchar_t kFormCaptionW[] = L"Ruvelo Printing Service";

enum TControlId : int {
    kIdMemoLog = 100,
    kIdPanel1 = 101,
    kIdLabel2 = 102,
    kIdToken = 103,
    kIdLabel1 = 104,
    kIdUrl = 105,
    kIdLabel3 = 106,
    kIdPrinters = 107,
    kIdCopy = 108,
    kIdShape1 = 109,
    kIdUpdate = 110,
};

// The tray menu's items, delivered to the window as WM_COMMAND.
enum TMenuId : int {
    kMenuItem1 = 201,  // "Abrir"
    kMenuItem2 = 202,  // "Sair"
};

// The tray icon's notifications (lParam: the mouse message, as WM_LBUTTONDBLCLK).
inline constexpr UINT kTrayMessage = WM_APP + 1;
// Posted from other threads: the service has events to process; show the window.
inline constexpr UINT kWakeUpMessage = WM_APP + 2;
inline constexpr UINT kShowMessage = WM_APP + 3;

}  // namespace ruvelo::gui
