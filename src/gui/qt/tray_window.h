// The Linux window and tray icon (Qt 6 Widgets) over the toolkit-free TGuiService. No own signals
// or slots: every handler is connected with a lambda, so the front-end needs no moc.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/stop_token.h"
#include "gui/gui_service.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace ruvelo::gui {

// The main window, TForm1. Lives on the user-interface thread; a QApplication must exist. The
// controls carry their design names as object names (memoLog, edtToken, ...), and so do the
// timers (tmrWorkflow, tmrHide) and the tray icon's menu actions (MenuItem1, MenuItem2).
class TForm1 final : public QWidget, public ITrayWindow {
public:
    // Builds the window and its tray icon (shown at once) and the service behind them; runs no
    // start-up yet. Raises ERuveloError for invalid options.
    explicit TForm1(TGuiOptions options);
    ~TForm1() override;

    // Start-up; a failure shows the error dialog (not modal) and leaves the window visible.
    void FormCreate();

    // The handlers, public for the tray menu, the timers and the tests.
    void btnCopyClick();
    void btnUpdateClick();
    void MenuItem1Click();  // "Abrir"
    void MenuItem2Click();  // "Sair"
    void triSystemDblClick();
    void tmrHideTimer();
    void Panel1Click() {}

    TGuiService& Service() { return *FService; }
    QSystemTrayIcon* TrayIcon() const { return triSystem; }
    QMenu* TrayMenu() const { return FTrayMenu; }
    // True once "Sair" ended the event loop.
    bool Ended() const { return FEnded; }

    // ITrayWindow
    void AppendLog(const std::string& line) override;
    void AddPrinter(const std::string& entry) override;
    void SetTokenText(const std::string& token) override;
    std::string TokenText() const override;
    void SetUrlChoices(const std::vector<std::string>& choices) override;
    void SelectUrl(int index) override;
    std::string SelectedUrl() const override;
    void SetWorkflowTimerEnabled(bool enabled) override;
    void EnableHideTimer() override;
    void EndEventLoop() override;
    void ShowTrayState(const std::string& tooltip, bool warning) override;
    void WakeUp() override;

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery: hide, never close
    void resizeEvent(QResizeEvent* event) override;

private:
    void HideToTray();
    void ShowError(const std::string& message);

    QFrame* Panel1;
    QPlainTextEdit* memoLog;
    QLabel *Label1, *Label2, *Label3;
    QLineEdit* edtToken;
    QComboBox* cmbUrl;
    QListWidget* lsbPrinter;
    QPushButton *btnCopy, *btnUpdate;
    QFrame* Shape1;
    QTimer *tmrWorkflow, *tmrHide;
    QSystemTrayIcon* triSystem;
    QMenu* FTrayMenu;
    bool FEnded = false;
    // A quit cuts short the cycle's HTTP exchange or printer wait, as SIGTERM does for "run": the
    // scope makes every blocking wait below the workflow watch FStop while the window lives.
    TStopToken FStop;
    std::unique_ptr<TStopScope> FStopScope;
    // Last member: destroyed first, so no cycle posts into a half-destroyed window.
    std::unique_ptr<TGuiService> FService;
};

}  // namespace ruvelo::gui
