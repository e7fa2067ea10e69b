// The Linux window driven through QTest on a real X server (Xvfb) with a real notification area
// (trayer), over the loopback platform where a cycle must really run.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "app/app_test_support.h"
#include "app/settings_store.h"
#include "gui/form_layout.h"
#include "gui/memo_lines.h"
#include "gui/qt/tray_window.h"
#include "gui/single_instance.h"
#include "gui/x_session.h"
#include "simulator/platform_simulator.h"

namespace ruvelo::gui {
namespace {

using namespace std::chrono_literals;
using ruvelo::testing::ReadFileBytes;
using ruvelo::testing::TTempDir;
using ruvelo::testing::WriteFileBytes;
using testing::TProcess;
using testing::WaitUntil;

// Registering the X session as a gtest global environment hands its ownership to gtest and sets it
// up before the first test; the cast is needed because AddGlobalTestEnvironment returns the base
// Environment pointer.
testing::TXSession* const Session =
    static_cast<testing::TXSession*>(::testing::AddGlobalTestEnvironment(new testing::TXSession));

// The window lists these ports numbered from 1, so index 1 shows as "2 - RAW:EPSON TM-T20" and
// copying it yields the bare "RAW:EPSON TM-T20".
const char* const kPrinters[] = {"RAW:Cozinha", "RAW:EPSON TM-T20", "COM4"};

class TrayWindowTest : public ::testing::Test {
protected:
    // Each test gets its own temporary settings file and logs folder, and ListPorts is replaced so
    // the printer list is the same three entries on any machine.
    void SetUp() override {
        Options.ConfigFile = Dir.File("ruvelo.ini");
        Options.LogsDir = Dir.File("logs");
        Options.ListPorts = [] {
            return std::vector<std::string>(std::begin(kPrinters), std::end(kPrinters));
        };
    }
    // A form that the test did not end is ended here with MenuItem2Click; the Ended check skips
    // forms that already quit, such as after "Sair".
    void TearDown() override {
        if (Form && !Form->Ended()) Form->MenuItem2Click();
    }
    // The INI has only a [client] section with LF line ends, and token and url are written as
    // given, so an empty or unreachable value reaches the form unchanged.
    void WriteSettings(const std::string& token, const std::string& url) {
        WriteFileBytes(Options.ConfigFile, "[client]\ntoken=" + token + "\nurl=" + url + "\n");
    }
    // The fault is injected after Start, and the settings are written last so that they carry the
    // simulator's BaseUrl and its accepted token.
    void StartPlatform(const simulator::TSimulatorFault* fault = nullptr) {
        simulator::TSimulatorOptions options;
        options.Token = "token-da-loja-1234";
        Platform = std::make_unique<simulator::TPlatformSimulator>(options);
        Platform->Start();
        if (fault) Platform->InjectFault(*fault);
        WriteSettings(options.Token, Platform->BaseUrl());
    }
    // FormCreate runs before show, and waiting for exposure makes the geometry and focus checks
    // see a mapped window; Form keeps ownership and callers get a reference.
    TForm1& Open() {
        Form = std::make_unique<TForm1>(Options);
        Form->FormCreate();
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        return *Form;
    }
    // Children are found by objectName; a missing one is recorded as a non-fatal failure naming
    // it, and nullptr is returned for the caller to check.
    template <typename T>
    T* Child(const char* name) const {
        T* child = Form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QStringList Memo() const { return Child<QPlainTextEdit>("memoLog")->toPlainText().split('\n'); }
    // Messages without their "dd/mm/yyyy hh:MM:ss - " stamp.
    int CountMessage(const QString& message) const {
        const QStringList lines = Memo();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const QString& l) { return l.mid(22) == message; }));
    }

    // Members are destroyed in reverse order, so Form goes before Platform and the temporary
    // directory that its settings and logs live in.
    TTempDir Dir;
    TGuiOptions Options;
    std::unique_ptr<simulator::TPlatformSimulator> Platform;
    std::unique_ptr<TForm1> Form;
};

TEST_F(TrayWindowTest, ShowsTheDesignedControlsAndStaysVisibleWithInvalidSettings) {
    TForm1& form = Open();
    EXPECT_EQ(form.windowTitle(), "Ruvelo Printing Service");
    // 1062 by 482 is the client size that the left panel (424 wide) and the memo beside it share.
    EXPECT_EQ(form.size(), QSize(1062, 482));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centring is checked against the available geometry, which excludes panels such as the one
    // holding the tray.
    EXPECT_EQ(form.geometry().center(), screen.center()) << "centred";
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowSystemMenuHint);

    // A spec with zero Width fixes only the corner, since such controls size themselves to their
    // content.
    for (const TControlSpec& spec : {kMemoLog, kEdtToken, kCmbUrl, kLsbPrinter, kBtnCopy, kShape1,
                                     kBtnUpdate, kLabel1, kLabel2, kLabel3}) {
        QWidget* widget = Child<QWidget>(spec.Name);
        ASSERT_NE(widget, nullptr);
        if (spec.Width > 0) {
            EXPECT_EQ(widget->geometry(), QRect(spec.Left, spec.Top, spec.Width, spec.Height))
                << spec.Name;
        } else {
            EXPECT_EQ(widget->pos(), QPoint(spec.Left, spec.Top)) << spec.Name;
        }
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(spec.Hint)) << spec.Name;
        EXPECT_TRUE(widget->isVisible()) << spec.Name;
    }
    EXPECT_EQ(Child<QWidget>("Panel1")->geometry(), QRect(0, 0, 424, 482));
    EXPECT_EQ(Child<QLabel>("Label3")->text(), "Impressoras disponíveis");
    EXPECT_EQ(Child<QPushButton>("btnUpdate")->text(), "Atualizar Configurações");
    EXPECT_EQ(Child<QPushButton>("btnCopy")->text(), "Copiar");
    EXPECT_EQ(Child<QLineEdit>("edtToken")->echoMode(), QLineEdit::Password);
    auto* memo = Child<QPlainTextEdit>("memoLog");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Capping the block count makes Qt drop the oldest lines once the memo holds kMemoMaxLines.
    EXPECT_EQ(memo->maximumBlockCount(), static_cast<int>(kMemoMaxLines));
    auto* urls = Child<QComboBox>("cmbUrl");
    EXPECT_FALSE(urls->isEditable());
    ASSERT_EQ(urls->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(urls->itemText(i).toStdString(), UrlChoices()[i]);
    // With no settings file, no URL choice is selected, so the index is -1.
    EXPECT_EQ(urls->currentIndex(), -1);
    auto* printers = Child<QListWidget>("lsbPrinter");
    ASSERT_EQ(printers->count(), 3);
    EXPECT_EQ(printers->item(1)->text(), "2 - RAW:EPSON TM-T20");

    // Keyboard order inside the panel.
    form.activateWindow();
    // Focus starts on the token field, so the loop starts at 1: each Tab must land on the next
    // name in kTabOrder.
    Child<QLineEdit>("edtToken")->setFocus();
    ASSERT_TRUE(WaitUntil([] { return QApplication::focusWidget() != nullptr; }));
    for (size_t i = 1; i < kTabOrder.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), kTabOrder[i]);
    }

    // The tray icon with its menu, visible from the start; the stopped service warns there.
    ASSERT_TRUE(form.TrayIcon()->isVisible());
    const QList<QAction*> actions = form.TrayMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Abrir");
    EXPECT_EQ(actions[1]->text(), "Sair");
    EXPECT_EQ(form.TrayIcon()->toolTip(),
              "Ruvelo Printing Service\nServiço parado: Url ou Token inválido");

    // Invalid settings: logged twice, no hide timer, the window stays.
    EXPECT_EQ(CountMessage("Url ou Token inválido"), 2);
    EXPECT_FALSE(Child<QTimer>("tmrHide")->isActive());
    EXPECT_FALSE(Child<QTimer>("tmrWorkflow")->isActive());
    EXPECT_TRUE(form.isVisible());
    // Closing only hides the window, so Ended stays false and the tray icon keeps the program
    // alive.
    form.close();  // the close button hides all the same
    EXPECT_TRUE(form.isHidden());
    EXPECT_FALSE(form.Ended());
}

// With no row selected, "Copiar" leaves the clipboard as it was; after the second row is clicked
// it copies the port name without its "2 - " prefix.
TEST_F(TrayWindowTest, CopyPutsTheSelectedPortOnTheClipboard) {
    TForm1& form = Open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("antes");
    auto* copy = Child<QPushButton>("btnCopy");
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "antes");

    auto* printers = Child<QListWidget>("lsbPrinter");
    const QRect second = printers->visualItemRect(printers->item(1));
    // The click goes to the list's viewport at the centre of row 1's visual rectangle, as a user's
    // click would.
    QTest::mouseClick(printers->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(printers->currentRow(), 1);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "RAW:EPSON TM-T20");
    (void)form;
}

// Updating with a valid service running saves both values and logs the token masked:
// "novo-token-5678" has 15 characters, so 11 asterisks are followed by its last 4, "5678".
TEST_F(TrayWindowTest, UpdateWithANewTokenWritesTheSettingsAndLogsItMasked) {
    WriteSettings("token-antigo-0000", UrlChoices()[0]);
    TForm1& form = Open();
    ASSERT_TRUE(form.Service().Running());
    auto* token = Child<QLineEdit>("edtToken");
    // The field is cleared first because it is loaded with the token read from the settings file.
    token->clear();
    QTest::keyClicks(token, "novo-token-5678");
    Child<QComboBox>("cmbUrl")->setCurrentIndex(2);
    QTest::mouseClick(Child<QPushButton>("btnUpdate"), Qt::LeftButton);

    const std::string settings = ReadFileBytes(Options.ConfigFile);
    EXPECT_NE(settings.find("token=novo-token-5678"), std::string::npos) << settings;
    EXPECT_NE(settings.find("url=" + UrlChoices()[2]), std::string::npos) << settings;
    EXPECT_EQ(CountMessage("Token e URL salvos com sucesso"), 1);
    EXPECT_EQ(
        CountMessage(QString::fromStdString("Token: ***********5678 URL: " + UrlChoices()[2])), 1);
    EXPECT_EQ(CountMessage("O sistema ira recuperar as configurações de impressão na próxima "
                           "execução"),
              1);
    // The unmasked part of the new token must never reach the log.
    EXPECT_FALSE(Memo().join('\n').contains("novo-token"));
}

// A stored URL outside the three choices is added as a fourth entry and selected, so an update
// writes it back unchanged instead of clearing it.
TEST_F(TrayWindowTest, ASettingsUrlOutsideTheChoicesSurvivesAnUpdate) {
    WriteSettings("token-da-loja-1234", "http://127.0.0.1:9");
    Open();
    auto* urls = Child<QComboBox>("cmbUrl");
    ASSERT_EQ(urls->count(), 4);
    EXPECT_EQ(urls->currentText(), "http://127.0.0.1:9");
    QTest::mouseClick(Child<QPushButton>("btnUpdate"), Qt::LeftButton);
    EXPECT_NE(ReadFileBytes(Options.ConfigFile).find("url=http://127.0.0.1:9"), std::string::npos);
    EXPECT_EQ(CountMessage("Url ou Token inválido"), 0);
    EXPECT_EQ(urls->currentText(), "http://127.0.0.1:9");
}

TEST_F(TrayWindowTest, HidesAfterStartCloseHidesCyclesGoOnAndTheTrayMenuOpensAndQuits) {
    StartPlatform();
    // A one-second interval lets several cycles run within the test's waits.
    Options.IntervalSeconds = 1;
    TForm1& form = Open();
    ASSERT_TRUE(form.Service().Running());
    EXPECT_EQ(CountMessage("Serviço iniciado"), 1);
    // The hide timer hides a started service's window one second later.
    ASSERT_TRUE(WaitUntil([&] { return form.isHidden(); }, 5s));

    QAction* open = form.TrayMenu()->actions().at(0);
    open->trigger();
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_TRUE(form.isHidden());
    // The count taken while the window is hidden is the baseline; a later, larger count proves
    // that cycles go on after closing.
    const int cycles = CountMessage("Verificando pedidos");
    ASSERT_TRUE(WaitUntil([&] { return CountMessage("Verificando pedidos") > cycles; }));
    ASSERT_TRUE(WaitUntil([&] {
        return form.TrayIcon()->toolTip().contains("Último ciclo") &&
               form.TrayIcon()->toolTip().contains("impresso");
    }));
    EXPECT_TRUE(form.isHidden());

    // Emitting activated stands in for a real double click on the tray icon.
    emit form.TrayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(form.isVisible());

    // "Sair" ends the program: the window and icon are hidden and the workflow timer is stopped.
    form.TrayMenu()->actions().at(1)->trigger();  // "Sair"
    EXPECT_TRUE(form.Ended());
    EXPECT_TRUE(form.isHidden());
    EXPECT_FALSE(form.TrayIcon()->isVisible());
    EXPECT_FALSE(Child<QTimer>("tmrWorkflow")->isActive());
}

// The round trip of a zero-time timer through the event loop.
std::chrono::steady_clock::duration TimerRoundTrip() {
    QEventLoop loop;
    const auto start = std::chrono::steady_clock::now();
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    return std::chrono::steady_clock::now() - start;
}

TEST_F(TrayWindowTest, APlatformStallLeavesTheWindowAnswering) {
    simulator::TSimulatorFault stall;
    stall.Operation = simulator::kOpNewOrders;
    // The new-orders call is held for 60 s, far longer than any wait in this test, so the cycle
    // stays in that exchange throughout.
    stall.DelayMs = 60000;
    StartPlatform(&stall);
    Options.IntervalSeconds = 1;
    TForm1& form = Open();
    // The stall is known to be underway once the simulator has served the fault or recorded a
    // "new" call.
    ASSERT_TRUE(WaitUntil([&] {
        return Platform->State().FaultsServed > 0 || Platform->State().Calls.count("new") > 0;
    }));
    ASSERT_TRUE(form.Service().CycleRunning());

    std::chrono::steady_clock::duration worst{};
    // Forty samples with 10 ms waits between them cover at least 400 ms of the stall; only the
    // worst one is checked.
    for (int i = 0; i < 40; ++i) {
        worst = std::max(worst, TimerRoundTrip());
        QTest::qWait(10);
    }
    EXPECT_LT(worst, 100ms) << std::chrono::duration_cast<std::chrono::microseconds>(worst).count();
    std::printf("pior ida e volta do laço de eventos durante a parada: %lld us\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(worst).count()));

    auto started = std::chrono::steady_clock::now();
    // The update must return within 100 ms although the cycle is still blocked on the platform.
    QTest::mouseClick(Child<QPushButton>("btnUpdate"), Qt::LeftButton);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
    ASSERT_TRUE(form.Service().CycleRunning());

    started = std::chrono::steady_clock::now();
    // Quitting must finish within 2 s, which is well under the 60 s delay, so the stop does not
    // wait for the stalled request to time out.
    form.TrayMenu()->actions().at(1)->trigger();  // "Sair"
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(form.Ended());
    // The stop request ended the stalled exchange: nothing was given up.
    EXPECT_FALSE(form.Service().CycleAbandoned());
}

// With an empty token and URL no cycle runs, so the test covers only instance handling: the second
// tray start hands over and exits 0, and the command-line service exits 1.
TEST(TrayProcessTest, ASecondStartBringsTheFirstWindowBackAndTheHeadlessServiceIsRefused) {
    TTempDir dir;
    const std::string config = dir.File("ruvelo.ini");
    WriteFileBytes(config, "[client]\ntoken=\nurl=\n");
    const std::string bin = RUVELO_BIN_DIR;
    TProcess first({bin + "/ruvelo-tray", "--config", config}, dir.File("1.out"),
                   dir.File("1.err"));
    // Up once its channel answers.
    const std::string channel = ActivationChannelName(config);
    // The wait ends early if the first process has already exited, and the assertion that follows
    // then shows its error output.
    ASSERT_TRUE(WaitUntil([&] { return SendActivation(channel) || first.Poll(0ms) != -1; }));
    ASSERT_EQ(first.Poll(0ms), -1) << ReadFileBytes(dir.File("1.err"));

    TProcess second({bin + "/ruvelo-tray", "--config", config}, dir.File("2.out"),
                    dir.File("2.err"));
    EXPECT_EQ(second.WaitExit(10s), 0);
    EXPECT_NE(ReadFileBytes(dir.File("2.err")).find("a janela dele foi trazida para a frente"),
              std::string::npos)
        << ReadFileBytes(dir.File("2.err"));

    TProcess headless({bin + "/ruvelo-print", "run", "--config", config}, dir.File("3.out"),
                      dir.File("3.err"));
    EXPECT_EQ(headless.WaitExit(10s), 1);
    EXPECT_NE(ReadFileBytes(dir.File("3.err")).find(InstanceInUseMessage(config)),
              std::string::npos)
        << ReadFileBytes(dir.File("3.err"));

    // A session that ends asks the window to quit as "Sair" does.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitExit(5s), 0);
}

}  // namespace
}  // namespace ruvelo::gui
