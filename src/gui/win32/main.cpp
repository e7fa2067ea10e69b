// ruvelo-tray.exe: the store printing service as a window and a notification-area icon.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "core/errors.h"
#include "device/windows/win_text.h"
#include "gui/form_layout.h"
#include "gui/single_instance.h"
#include "gui/win32/control_ids.h"
#include "gui/win32/main_window.h"
#include "simulator/demo_platform.h"

namespace {

using ruvelo::device::Narrow;
using ruvelo::device::Widen;

const char kUsage[] =
    "uso: ruvelo-tray [--config ARQUIVO] [--logs PASTA] [--interval SEGUNDOS] [--demo]";

struct TTrayOptions {
    ruvelo::gui::TGuiOptions Form;
    bool Demo = false;
};

void ShowError(const std::string& text) {
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(ruvelo::gui::kFormCaption).c_str(),
                MB_OK | MB_ICONERROR);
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
    bool intervalGiven = false;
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
            if (!ruvelo::ParseIntervalSeconds(value, out.Form.IntervalSeconds)) {
                return ruvelo::Format("intervalo inválido: %s (use de 1 a %d segundos)",
                                      value.c_str(), ruvelo::kMaxWorkflowIntervalSeconds);
            }
            intervalGiven = true;
        }
    }
    if (out.Demo && !out.Form.ConfigFile.empty()) return "--demo usa configurações próprias";
    if (out.Demo && !intervalGiven)
        out.Form.IntervalSeconds = ruvelo::simulator::kDemoIntervalSeconds;
    return "";
}

int RunTray(TTrayOptions options) {
    ruvelo::gui::TGuiOptions& form = options.Form;
    std::unique_ptr<ruvelo::simulator::TDemoPlatform> demo;
    if (options.Demo) {
        ruvelo::simulator::TDemoOptions demoOptions;
        demoOptions.OutDir = std::filesystem::temp_directory_path() / "ruvelo-demo-tickets";
        demo = std::make_unique<ruvelo::simulator::TDemoPlatform>(demoOptions);
        form.ConfigFile = demo->SettingsFile();
        if (form.LogsDir.empty()) form.LogsDir = demo->LogsDir();
        form.ListPorts = [ports = demo->Ports()] { return ports; };
    }
    const std::string configFile =
        form.ConfigFile.empty() ? ruvelo::DefaultConfigFile() : form.ConfigFile;

    // Two services on one settings file would print every ticket twice. A second start brings
    // the first window forward; the first shows itself from the listener's thread by a message.
    std::atomic<HWND> window{nullptr};
    ruvelo::gui::TInstanceOwnership owned;
    std::string message;
    const ruvelo::gui::TInstanceClaim claim = ruvelo::gui::ClaimInstance(
        configFile,
        [&window] {
            if (HWND handle = window.load()) PostMessageW(handle, ruvelo::gui::kShowMessage, 0, 0);
        },
        owned, message);
    if (claim == ruvelo::gui::TInstanceClaim::OtherActivated) return 0;
    if (claim == ruvelo::gui::TInstanceClaim::Refused) {
        ShowError(message);
        return 1;
    }

    ruvelo::gui::TForm1 form1(form);
    window = form1.Handle();
    const int status = form1.Run();
    window = nullptr;
    if (form1.CycleAbandoned()) {
        // A cycle still waits for a printer or the platform and may use process-wide objects:
        // end now, without destroying them under it. Settings are saved when updated.
        std::_Exit(status);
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
        return RunTray(std::move(options));
    } catch (const std::exception& e) {
        ShowError(e.what());
        return 1;
    }
}
