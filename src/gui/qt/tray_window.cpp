/*
 * Implements the Qt window and tray icon. It places controls from the shared layout specs, creates
 * both timers and the tray menu, and connects every signal through lambdas to handlers that mostly
 * forward to TGuiService. The service drives the widgets back through the ITrayWindow methods.
 * Closing only hides the window until EndEventLoop sets FEnded. WakeUp is the entry point for
 * other threads and queues ProcessEvents onto the window's thread.
 */
#include "gui/qt/tray_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <exception>

#include "gui/copy_text.h"
#include "gui/form_layout.h"
#include "gui/memo_lines.h"

// The icons are compiled into this static library; the call keeps the linker from dropping them.
static void InitTrayIcons() { Q_INIT_RESOURCE(icons); }

namespace ruvelo::gui {
namespace {

// Strings are converted as UTF-8 from both overloads.
QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(const char* text) { return QString::fromUtf8(text); }

// A spec with a positive width gets an exact rectangle. A width of 0 or less keeps only the
// position and takes the widget's natural size from adjustSize. An empty hint sets no tooltip.
template <typename Widget>
Widget* Place(Widget* widget, const TControlSpec& spec) {
    widget->setObjectName(Q(spec.Name));
    if (spec.Hint[0] != '\0') widget->setToolTip(Q(spec.Hint));
    if (spec.Width > 0) {
        widget->setGeometry(spec.Left, spec.Top, spec.Width, spec.Height);
    } else {
        widget->move(spec.Left, spec.Top);
        widget->adjustSize();
    }
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const TControlSpec& spec) {
    return Place(new QLabel(Q(spec.Text), parent), spec);
}

QPushButton* MakeButton(QWidget* parent, const TControlSpec& spec) {
    return Place(new QPushButton(Q(spec.Text), parent), spec);
}

// Both pictures come from the icons resource, which must be registered before the first call; the
// constructor registers it first.
QIcon TrayPicture(bool warning) {
    return QIcon(warning ? QStringLiteral(":/icons/ruvelo-tray-warning.png")
                         : QStringLiteral(":/icons/ruvelo-tray.png"));
}

}  // namespace

TForm1::TForm1(TGuiOptions options) : QWidget(nullptr) {
    InitTrayIcons();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Q(kFormCaption));
    // A system menu and a minimise button, no maximise button; still resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(TrayPicture(false));
    resize(kFormClientWidth, kFormClientHeight);
    // The window is centred on the primary screen's usable area, and left where Qt puts it when
    // there is no screen. Example: a 1920x1040 area at (0,0) puts the left edge at (1920 -
    // kFormClientWidth) / 2.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - kFormClientWidth) / 2,
             area.y() + (area.height() - kFormClientHeight) / 2);
    }

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 0, kPanelWidth, kFormClientHeight);

    memoLog = Place(new QPlainTextEdit(this), kMemoLog);
    memoLog->setReadOnly(true);
    memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Once the cap is reached, the oldest lines are dropped as new ones arrive.
    memoLog->setMaximumBlockCount(static_cast<int>(kMemoMaxLines));

    Label2 = MakeLabel(Panel1, kLabel2);
    edtToken = Place(new QLineEdit(Panel1), kEdtToken);
    edtToken->setEchoMode(QLineEdit::Password);
    Label1 = MakeLabel(Panel1, kLabel1);
    cmbUrl = Place(new QComboBox(Panel1), kCmbUrl);
    // The list takes no free typing, so a URL can only be one of the choices set by SetUrlChoices.
    cmbUrl->setEditable(false);
    Label3 = MakeLabel(Panel1, kLabel3);
    lsbPrinter = Place(new QListWidget(Panel1), kLsbPrinter);
    btnCopy = MakeButton(Panel1, kBtnCopy);
    Shape1 = Place(new QFrame(Panel1), kShape1);
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setFrameShadow(QFrame::Plain);
    Shape1->setLineWidth(1);
    btnUpdate = MakeButton(Panel1, kBtnUpdate);

    // Keyboard order: the panel's controls as designed, then the log.
    setTabOrder(edtToken, cmbUrl);
    setTabOrder(cmbUrl, lsbPrinter);
    setTabOrder(lsbPrinter, btnCopy);
    setTabOrder(btnCopy, btnUpdate);
    setTabOrder(btnUpdate, memoLog);

    tmrWorkflow = new QTimer(this);
    tmrWorkflow->setObjectName(QStringLiteral("tmrWorkflow"));
    // The hide timer fires once, kHideTimerMs after EnableHideTimer starts it.
    tmrHide = new QTimer(this);
    tmrHide->setObjectName(QStringLiteral("tmrHide"));
    tmrHide->setInterval(kHideTimerMs);
    tmrHide->setSingleShot(true);

    FTrayMenu = new QMenu(this);
    FTrayMenu->setObjectName(QStringLiteral("ppmTrayIcon"));
    QAction* open = FTrayMenu->addAction(Q(kMenuOpen));
    open->setObjectName(QStringLiteral("MenuItem1"));
    QAction* quit = FTrayMenu->addAction(Q(kMenuQuit));
    quit->setObjectName(QStringLiteral("MenuItem2"));
    triSystem = new QSystemTrayIcon(TrayPicture(false), this);
    triSystem->setObjectName(QStringLiteral("triSystem"));
    triSystem->setContextMenu(FTrayMenu);
    triSystem->setToolTip(Q(kFormCaption));

    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(open, &QAction::triggered, this, [this] { MenuItem1Click(); });
    connect(quit, &QAction::triggered, this, [this] { MenuItem2Click(); });
    // Only a double click opens the window; other activations, such as a single click, are
    // ignored.
    connect(triSystem, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) triSystemDblClick();
            });
    connect(tmrWorkflow, &QTimer::timeout, this, [this] { FService->tmrWorkflowTimer(); });
    connect(tmrHide, &QTimer::timeout, this, [this] { tmrHideTimer(); });

    // The stop scope exists before the service is built. A stop request from the service first
    // trips FStop, which cuts short waits below the workflow, and then runs any StopCycle the
    // caller supplied.
    FStopScope = std::make_unique<TStopScope>(FStop);
    options.StopCycle = [this, also = std::move(options.StopCycle)] {
        FStop.RequestStop();
        if (also) also();
    };
    FService = std::make_unique<TGuiService>(*this, std::move(options));
    // The interval is in milliseconds. Example: 60 seconds becomes 60000.
    tmrWorkflow->setInterval(FService->IntervalSeconds() * 1000);
    // The tray icon appears at once; the window itself waits for show() from the caller.
    triSystem->show();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    try {
        FService->FormCreate();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TForm1::ShowError(const std::string& message) {
    // Not modal: the event loop, the tray and a running cycle go on while it is shown.
    auto* box =
        new QMessageBox(QMessageBox::Critical, Q(kFormCaption), Q(message), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorDialog"));
    // The parentless-looking dialog is owned by the window and deletes itself once dismissed, so
    // repeated errors do not pile up objects.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TForm1::btnCopyClick() {
    const QListWidgetItem* item = lsbPrinter->currentItem();
    // Nothing is copied unless the current row is also selected.
    if (item == nullptr || !item->isSelected()) return;
    QGuiApplication::clipboard()->setText(Q(PortOfEntry(item->text().toStdString())));
}

void TForm1::btnUpdateClick() {
    try {
        FService->btnUpdateClick();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TForm1::MenuItem1Click() {
    // show() alone does not restore a minimised window, which is the state HideToTray leaves it in
    // when there is no tray.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TForm1::triSystemDblClick() { MenuItem1Click(); }

void TForm1::MenuItem2Click() { FService->MenuItem2Click(); }

void TForm1::tmrHideTimer() {
    tmrHide->stop();
    HideToTray();
}

void TForm1::HideToTray() {
    // Without a notification area a hidden window could never be opened again: minimise then.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // After EndEventLoop the close is accepted. Before it, every close request only hides the
    // window.
    if (FEnded) {
        event->accept();
        return;
    }
    event->ignore();
    HideToTray();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel keeps its fixed width and the log takes the rest. The max keeps the log's width at
    // 0 when the window is narrower than the panel.
    Panel1->setGeometry(0, 0, kPanelWidth, height());
    memoLog->setGeometry(kPanelWidth, 0, std::max(0, width() - kPanelWidth), height());
}

void TForm1::AppendLog(const std::string& line) {
    QScrollBar* bar = memoLog->verticalScrollBar();
    // The log follows new lines only if it was already scrolled to the bottom, so a user reading
    // older lines is not moved.
    const bool atEnd = bar->value() == bar->maximum();
    memoLog->appendPlainText(Q(line));
    if (atEnd) bar->setValue(bar->maximum());
}

void TForm1::AddPrinter(const std::string& entry) { lsbPrinter->addItem(Q(entry)); }

void TForm1::SetTokenText(const std::string& token) { edtToken->setText(Q(token)); }

std::string TForm1::TokenText() const { return edtToken->text().toStdString(); }

void TForm1::SetUrlChoices(const std::vector<std::string>& choices) {
    cmbUrl->clear();
    for (const std::string& choice : choices) cmbUrl->addItem(Q(choice));
    // Filling the list leaves nothing selected until SelectUrl is called; SelectedUrl returns an
    // empty string for index -1.
    cmbUrl->setCurrentIndex(-1);
}

void TForm1::SelectUrl(int index) { cmbUrl->setCurrentIndex(index); }

std::string TForm1::SelectedUrl() const {
    return cmbUrl->currentIndex() < 0 ? std::string() : cmbUrl->currentText().toStdString();
}

void TForm1::SetWorkflowTimerEnabled(bool enabled) {
    if (enabled) {
        tmrWorkflow->start();
    } else {
        tmrWorkflow->stop();
    }
}

void TForm1::EnableHideTimer() { tmrHide->start(); }

void TForm1::EndEventLoop() {
    // FEnded is set first so that a close during shutdown is accepted. The hide timer is stopped
    // so it cannot fire after the loop ends, and exec returns 0.
    FEnded = true;
    tmrHide->stop();
    hide();
    triSystem->hide();
    QCoreApplication::exit(0);
}

void TForm1::ShowTrayState(const std::string& tooltip, bool warning) {
    triSystem->setToolTip(Q(tooltip));
    triSystem->setIcon(TrayPicture(warning));
}

void TForm1::WakeUp() {
    // Thread-safe: queues a call into this window's thread.
    QMetaObject::invokeMethod(
        this, [this] { FService->ProcessEvents(); }, Qt::QueuedConnection);
}

}  // namespace ruvelo::gui
