#include "app/shell.h"

#include <utility>

#include "app/activity_log.h"
#include "app/platform_files.h"
#include "core/environment.h"
#include "core/errors.h"

namespace ruvelo {

std::string DefaultConfigFile() { return ExecutableDir() + kSettingsFileName; }

TShell::TShell(IShellView& view, const IClock& clock, TWorkflowFactory workflowFactory,
               TListPorts listPorts, std::string configFile, int intervalSeconds)
    : FView(view),
      FClock(clock),
      FWorkflowFactory(std::move(workflowFactory)),
      FListPorts(std::move(listPorts)),
      FConfigFile(std::move(configFile)),
      FIntervalSeconds(intervalSeconds) {
    // The choice list is part of the window's design, filled before start-up runs.
    const auto& choices = UrlChoices();
    FView.SetUrlChoices(std::vector<std::string>(choices.begin(), choices.end()));
}

TShell::~TShell() = default;

void TShell::Log(const std::string& message) {
    FView.AppendLog(FormatLogLine(FClock.Now(), message));
}

TLogProc TShell::LogProc() {
    return [this](const std::string& message) { Log(message); };
}

std::vector<std::string> TShell::ListPorts() const {
    if (!FListPorts) return {};
    return FListPorts();
}

void TShell::FormCreate() {
    Log("Listando impressoras disponiveis");
    const std::vector<std::string> ports = ListPorts();
    for (size_t i = 0; i < ports.size(); ++i) {
        FView.AddPrinter(Format("%zu - %s", i + 1, SafeLogText(ports[i]).c_str()));
    }

    if (!FileExists(FConfigFile)) {
        Log(Format("O arquivo %s não existe", FileNameOf(FConfigFile).c_str()));
        Log("Um novo arquivo será criado");
    }
    LoadSettings(FConfigFile, FView, LogProc());

    const TEnvironment& environment = TEnvironment::Instance();
    if (SettingsInvalid(environment.Token(), environment.Url())) {
        Log("Url ou Token inválido");
        return;
    }
    FWorkflow = FWorkflowFactory ? FWorkflowFactory(LogProc()) : nullptr;
    if (!FWorkflow) throw ERuveloError("Não foi possível criar o fluxo de trabalho");
    FView.SetWorkflowTimerEnabled(true);
    Log("Serviço iniciado");
    FView.EnableHideTimer();
}

void TShell::btnUpdateClick() {
    const std::string url = FView.SelectedUrl();
    const std::string token = FView.TokenText();
    SaveSettings(FConfigFile, token, url);
    Log("Token e URL salvos com sucesso");
    LoadSettings(FConfigFile, FView, LogProc());
    Log("Novos valores das variaveis de ambiente");
    const TEnvironment& environment = TEnvironment::Instance();
    Log(Format("Token: %s URL: %s", MaskToken(environment.Token()).c_str(),
               environment.Url().c_str()));
    if (FWorkflow) {
        FWorkflow->ResetPrintingConfiguration();
        Log("O sistema ira recuperar as configurações de impressão na próxima execução");
    }
}

void TShell::MenuItem2Click() {
    FView.SetWorkflowTimerEnabled(false);
    FWorkflow.reset();
    FView.EndEventLoop();
}

void TShell::tmrWorkflowTimer() {
    if (!FWorkflow) return;
    FView.SetWorkflowTimerEnabled(false);
    RunWorkflowTick(*FWorkflow, LogProc(), FClock, FIntervalSeconds);
    FView.SetWorkflowTimerEnabled(true);
}

}  // namespace ruvelo
