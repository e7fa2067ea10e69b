// ruvelo-tray.exe: the store printing service as a window and a notification-area icon.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/errors.h"
#include "device/windows/win_text.h"
#include "gui/win32/control_ids.h"
#include "gui/win32/main_window.h"
#include "gui/win32/single_instance.h"
#include "simulator/demo_platform.h"

namespace {

using ruvelo::device::Narrow;
using ruvelo::device::Widen;

const char kUsage[] =
    "uso: ruvelo-tray [--config ARQUIVO] [--logs PASTA] [--interval SEGUNDOS] [--demo]";

struct TTrayOptions {
    ruvelo::gui::TFormOptions Form;
    bool Demo = false;
};

void ShowError(const std::string& text) {
    MessageBoxW(nullptr, Widen(text).c_str(), ruvelo::gui::kFormCaption, MB_OK | MB_ICONERROR);
}

std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(Narrow(wide[i]));
    if (wide != nullptr) LocalFree(wide);
    return args;
}

// Fills `out`; returns an error message for a bad command line, "" when it is fine.
std::string ParseArguments(const std::vector<std::string>& args, TTrayOptions& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--demo") {
            out.Demo = true;
            continue;
        }
        if (arg != "--config" && arg != "--logs" && arg != "--interval") {
            return "opção desconhecida: " + arg;
        }
        if (i + 1 >= args.size()) return "opção " + arg + " requer um valor";
        const std::string& value = args[++i];
        if (arg == "--config") {
            out.Form.ConfigFile = value;
        } else if (arg == "--logs") {
            out.Form.LogsDir = value;
        } else {
            if (value.empty() || value.size() > 6 ||
                value.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(value) <= 0) {
                return "--interval requer um número de segundos maior que zero";
            }
            out.Form.IntervalSeconds = std::stoi(value);
        }
    }
    if (out.Demo && !out.Form.ConfigFile.empty()) return "--demo usa configurações próprias";
    return "";
}

int RunTray(const TTrayOptions& options) {
    ruvelo::gui::TFormOptions form = options.Form;
    std::unique_ptr<ruvelo::simulator::TDemoPlatform> demo;
    if (options.Demo) {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        demo = std::make_unique<ruvelo::simulator::TDemoPlatform>(
            std::filesystem::path(temp) / L"ruvelo-demo-tickets", nullptr);
        form.ConfigFile = demo->SettingsFile();
        if (form.LogsDir.empty()) form.LogsDir = demo->LogsDir();
        if (options.Form.IntervalSeconds == ruvelo::kDefaultWorkflowIntervalSeconds) {
            form.IntervalSeconds = ruvelo::simulator::TDemoPlatform::kIntervalSeconds;
        }
        form.ListPorts = [ports = demo->Ports()] { return ports; };
    }
    const std::string configFile =
        form.ConfigFile.empty() ? ruvelo::DefaultConfigFile() : form.ConfigFile;

    // Two windows on one settings file would print every ticket twice.
    ruvelo::gui::TSingleInstance instance(configFile);
    if (!instance.Acquired()) {
        if (HWND first = instance.HolderWindow()) {
            DWORD process = 0;
            GetWindowThreadProcessId(first, &process);
            AllowSetForegroundWindow(process);
            PostMessageW(first, RegisterWindowMessageW(ruvelo::gui::kShowMessageName), 0, 0);
            return 0;
        }
        ShowError(ruvelo::Format(
            "O serviço já está em execução com o arquivo de configurações %s (trava %s)",
            configFile.c_str(), instance.LockFile().c_str()));
        return 1;
    }

    bool cyclesEnded = true;
    int status = 0;
    {
        ruvelo::gui::TForm1 window(form);
        instance.Publish(window.Handle());
        status = window.Run(cyclesEnded);
        if (!cyclesEnded) {
            // A cycle still waits for the platform or a printer; the user asked to quit, so the
            // process ends now rather than when the request times out. Nothing is left to save:
            // settings are written when updated. An orderly exit would wait for the network
            // library's threads, so the process is terminated.
            TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
        }
    }
    return status;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    TTrayOptions options;
    const std::string error = ParseArguments(Arguments(), options);
    if (!error.empty()) {
        ShowError(error + "\n" + kUsage);
        return 2;
    }
    try {
        return RunTray(options);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return 1;
    }
}
