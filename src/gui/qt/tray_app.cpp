/*
 * Runs the whole tray program. It parses the command line, creates the QApplication and gathers
 * the service options, optionally from the demonstration platform. It then builds the window and
 * claims the settings file: a later start hands off to the window already running or is refused,
 * and the first start runs the event loop while a signal watcher is alive. Teardown is ordered:
 * the watcher and the instance ownership go first, then either a plain return or an immediate exit
 * when a cycle was abandoned.
 */
#include "gui/qt/tray_app.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "app/shell.h"
#include "console/signal_stop.h"
#include "core/errors.h"
#include "gui/form_layout.h"
#include "gui/qt/tray_window.h"
#include "gui/single_instance.h"
#include "simulator/demo_platform.h"

namespace ruvelo::gui {
namespace {

// Lines come from the program and from the demo platform's callback. The static mutex keeps lines
// written by different threads from interleaving.
void PrintLine(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// SIGINT/SIGTERM (a session that ends, a service manager) quit as "Sair" does.
class TQuitOnSignal final {
public:
    // FStop is declared before FSignals and so is constructed first. The thread sleeps until a
    // stop is requested. Unless the destructor asked for it, it posts "Sair" through the service
    // so the quit runs on the user-interface thread.
    explicit TQuitOnSignal(TForm1& form) : FSignals(FStop) {
        FThread = std::thread([this, &form] {
            FStop.Wait();
            if (!FLeaving) form.Service().Post([&form] { form.MenuItem2Click(); });
        });
    }
    // FLeaving is set before the stop request, so the woken thread does not post a second quit
    // into a loop that has already ended.
    ~TQuitOnSignal() {
        FLeaving = true;
        FStop.RequestStop();
        FThread.join();
        FSignals.ServiceFinished();
    }
    TQuitOnSignal(const TQuitOnSignal&) = delete;
    TQuitOnSignal& operator=(const TQuitOnSignal&) = delete;

private:
    TStopToken FStop;
    TSignalStop FSignals;
    std::atomic<bool> FLeaving{false};
    std::thread FThread;
};

}  // namespace

// --config, --logs and --interval each consume the next argument, and a repeated option keeps its
// last value. Example: {"--interval", "30", "--demo"} gives IntervalSeconds 30 and Demo true. A
// lone "--interval" fails with "falta o valor de --interval".
bool ParseTrayOptions(const std::vector<std::string>& args, TTrayOptions& options,
                      std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--demo") {
            options.Demo = true;
            continue;
        }
        if (arg != "--config" && arg != "--logs" && arg != "--interval") {
            error = "opção desconhecida: " + arg;
            return false;
        }
        if (i + 1 >= args.size()) {
            error = "falta o valor de " + arg;
            return false;
        }
        const std::string& value = args[++i];
        if (arg == "--config") {
            options.ConfigFile = value;
        } else if (arg == "--logs") {
            options.LogsDir = value;
        } else if (!ParseIntervalSeconds(value, options.IntervalSeconds)) {
            error = Format("intervalo inválido: %s (use de 1 a %d segundos)", value.c_str(),
                           kMaxWorkflowIntervalSeconds);
            return false;
        }
    }
    return true;
}

int RunTrayApp(int argc, char** argv) {
    TTrayOptions trayOptions;
    std::string error;
    // argv[0] is skipped. A bad command line exits with status 2 before any QApplication exists.
    if (!ParseTrayOptions(std::vector<std::string>(argv + 1, argv + argc), trayOptions, error)) {
        PrintLine("ruvelo-tray: " + error);
        PrintLine("uso: ruvelo-tray [--config ARQUIVO] [--logs PASTA] [--interval S] [--demo]");
        return 2;
    }

    QApplication application(argc, argv);
    // The window hides to the tray, so closing the last visible window must not quit. Only
    // EndEventLoop ends exec.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("ruvelo-tray"));

    TGuiOptions options;
    options.ConfigFile = trayOptions.ConfigFile;
    options.LogsDir = trayOptions.LogsDir;
    // An IntervalSeconds of 0 keeps the default from TGuiOptions.
    if (trayOptions.IntervalSeconds > 0) options.IntervalSeconds = trayOptions.IntervalSeconds;
    std::unique_ptr<simulator::TDemoPlatform> demo;
    try {
        if (trayOptions.Demo) {
            // The demo always replaces the settings file, but the logs folder and interval only
            // when they were not given. The port list is copied once, when the lambda is created.
            demo = std::make_unique<simulator::TDemoPlatform>(
                simulator::TDemoOptions{"demo-out", PrintLine});
            demo->Announce();
            options.ConfigFile = demo->SettingsFile();
            if (options.LogsDir.empty()) options.LogsDir = demo->LogsDir();
            if (trayOptions.IntervalSeconds == 0) {
                options.IntervalSeconds = simulator::kDemoIntervalSeconds;
            }
            options.ListPorts = [ports = demo->Ports()] { return ports; };
        }
        if (options.ConfigFile.empty()) options.ConfigFile = DefaultConfigFile();
    } catch (const std::exception& e) {
        PrintLine(std::string("ruvelo-tray: ") + e.what());
        QMessageBox::critical(nullptr, QString::fromUtf8(kFormCaption),
                              QString::fromUtf8(e.what()));
        return 1;
    }

    // The settings file is copied here because options is moved into the form on the next line.
    const std::string configFile = options.ConfigFile;
    TForm1 form(std::move(options));
    TInstanceOwnership instance;
    std::string message;
    // The listener calls this on its own thread, so opening the window is posted to the service
    // rather than called directly. `instance` is declared after `form` and is destroyed before it.
    const TInstanceClaim claim = ClaimInstance(
        configFile, [&form] { form.Service().Post([&form] { form.MenuItem1Click(); }); }, instance,
        message);
    if (claim == TInstanceClaim::OtherActivated) {
        PrintLine(message);
        return 0;
    }
    if (claim == TInstanceClaim::Refused) {
        PrintLine(message);
        QMessageBox::critical(nullptr, QString::fromUtf8(kFormCaption),
                              QString::fromStdString(message));
        return 1;
    }
    // Owner with a message means that no lock or no listener could be made; the program still
    // runs.
    if (!message.empty()) PrintLine("Aviso: " + message);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        PrintLine("Aviso: não há área de notificação; a janela será minimizada em vez de oculta");
    }

    int status;
    {
        // The signal watcher lives only as long as the event loop.
        TQuitOnSignal quitOnSignal(form);
        form.FormCreate();
        form.show();
        status = QApplication::exec();
    }
    // Releases the listener, which joins its thread, and the lock before either exit path. This
    // way no later start can post into a window that is being torn down.
    instance = {};
    if (form.Service().CycleAbandoned()) {
        // The given-up cycle still runs on its thread; static objects must not be destroyed
        // under it.
        if (demo) PrintLine(demo->Summary());
        // _Exit flushes no stdio buffers and runs no destructors or atexit handlers, so the output
        // is flushed here first.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    // The demo platform is stopped only on the normal path.
    if (demo) {
        demo->Stop();
        PrintLine(demo->Summary());
    }
    return status;
}

}  // namespace ruvelo::gui
