// The notification-area icon (Shell_NotifyIconW): added for the life of the window, added again
// when Explorer restarts, with a tooltip and a normal or a warning picture.
#pragma once

#include <windows.h>

#include <string>

namespace ruvelo::gui {

class TTrayIcon final {
public:
    TTrayIcon() = default;
    ~TTrayIcon();  // removes the icon
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;

    // Adds the icon to the notification area of `owner`, which receives `callbackMessage` with
    // the mouse message in lParam. Also the answer to "TaskbarCreated". False when no
    // notification area answered (the window works on without it).
    bool Show(HWND owner, UINT callbackMessage);
    // Tooltip (UTF-8, cut to what the system shows) and picture; kept for a later Show.
    void Update(const std::string& tooltip, bool warning);
    void Remove();

    // The pop-up menu with "Abrir" and "Sair" at the cursor; the choice arrives as WM_COMMAND.
    void ShowMenu() const;

private:
    bool Apply(DWORD operation);
    HWND FOwner = nullptr;
    UINT FCallback = 0;
    bool FAdded = false;
    std::wstring FTooltip = L"Ruvelo Printing Service";
    bool FWarning = false;
};

}  // namespace ruvelo::gui
