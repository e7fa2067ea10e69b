/*
 * Runs the service window's logic against IShellView, so it never touches a toolkit. Start-up
 * loads the settings and starts the workflow when token and URL are valid. The update button and
 * ReloadSettings write or re-read the file and apply it again, and the workflow timer runs one
 * cycle at a time. Running() is true exactly while FWorkflow exists, and PublishState reports that
 * to the status board. FLoadedSettings keeps the file text of the last load so a reload can skip
 * an unchanged file, and the activity file and status board exist only after SetLogsFolder.
 */
#include "app/shell.h"

#include <utility>

#include "app/activity_log.h"
#include "app/platform_files.h"
#include "core/environment.h"
#include "core/errors.h"

namespace ruvelo {
namespace {

// What an update and a reload both tell: the values now in force, the token masked.
void LogNewValues(const TLogProc& log) {
    log("Novos valores das variaveis de ambiente");
    const TEnvironment& environment = TEnvironment::Instance();
    // Only the token is masked; the URL is shown as loaded.
    log(Format("Token: %s URL: %s", MaskToken(environment.Token()).c_str(),
               environment.Url().c_str()));
}

}  // namespace

// Digits only and at most six, so the sum never overflows an int before the range check. For
// example "86400" gives true, "0" and "86401" give false, "1000000" fails on its length and "+5"
// on its sign.
bool ParseIntervalSeconds(const std::string& text, int& seconds) {
    if (text.empty() || text.size() > 6) return false;
    seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds >= 1 && seconds <= kMaxWorkflowIntervalSeconds;
}

// Relies on ExecutableDir ending with a separator, as the Windows version's result does.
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

// Every line goes to the view; the activity file is written only after SetLogsFolder.
void TShell::Log(const std::string& message) {
    const TDateTime now = FClock.Now();
    const std::string line = FormatLogLine(now, message);
    FView.AppendLog(line);
    // Append is tried for every line, but only the first failure is reported, and only on the
    // view.
    if (FActivityFile && !FActivityFile->Append(now, line) && !FActivityFileFailed) {
        // Said once, on the view only: a full disk must not turn every line into two.
        FActivityFileFailed = true;
        FView.AppendLog(FormatLogLine(
            now, "Não foi possível gravar o registro de atividade em " + FActivityFile->Folder()));
    }
}

void TShell::SetLogsFolder(const std::string& folder, const std::string& version) {
    FActivityFile = std::make_unique<TActivityLogFile>(folder);
    // Replaces any board made by an earlier call; the board takes the clock's time at creation.
    FStatusBoard = std::make_unique<TStatusBoard>(folder, FConfigFile, version, FClock.Now());
}

void TShell::RememberSettingsText() {
    std::string text;
    // A missing file is remembered as empty text, so ReloadSettings treats any later non-empty
    // file as changed.
    FLoadedSettings = ReadWholeFile(FConfigFile, text) ? text : std::string();
}

void TShell::PublishState() {
    // Does nothing until SetLogsFolder has made the board.
    if (FStatusBoard) FStatusBoard->SetState(Running() ? kStateRunning : kStateIdle, FClock.Now());
}

void TShell::NoteDocument(const std::string& port, bool ok, const std::string& error) {
    if (FStatusBoard) FStatusBoard->DocumentDone(FClock.Now(), port, ok, error);
}

TLogProc TShell::LogProc() {
    // Captures this, so the sink must not be called after the shell is destroyed.
    return [this](const std::string& message) { Log(message); };
}

std::vector<std::string> TShell::ListPorts() const {
    // Without a port lister the list is empty and start-up adds no printers.
    if (!FListPorts) return {};
    return FListPorts();
}

void TShell::FormCreate() {
    Log("Listando impressoras disponiveis");
    const std::vector<std::string> ports = ListPorts();
    for (size_t i = 0; i < ports.size(); ++i) {
        // Numbered from 1, so the first port "RAW:X" shows as "1 - RAW:X".
        FView.AddPrinter(Format("%zu - %s", i + 1, SafeLogText(ports[i]).c_str()));
    }

    // The message comes before LoadSettings, which creates the file.
    if (!FileExists(FConfigFile)) {
        Log(Format("O arquivo %s não existe", FileNameOf(FConfigFile).c_str()));
        Log("Um novo arquivo será criado");
    }
    try {
        LoadSettings(FConfigFile, FView, LogProc());
        RememberSettingsText();

        const TEnvironment& environment = TEnvironment::Instance();
        if (SettingsInvalid(environment.Token(), environment.Url())) {
            Log("Url ou Token inválido");
        } else {
            StartWorkflow();
        }
    } catch (...) {
        // The status file still gets the state reached before the failure, then the error goes on
        // to the front-end.
        PublishState();
        throw;
    }
    PublishState();
}

void TShell::StartWorkflow() {
    // A missing factory and a null result both leave FWorkflow empty and raise, so the timer is
    // only enabled for a workflow that exists.
    FWorkflow = FWorkflowFactory ? FWorkflowFactory(LogProc()) : nullptr;
    if (!FWorkflow) throw ERuveloError("Não foi possível criar o fluxo de trabalho");
    FView.SetWorkflowTimerEnabled(true);
    Log("Serviço iniciado");
    FView.EnableHideTimer();
}

bool TShell::ReloadSettings(bool force) {
    std::string text;
    // A missing file returns false and keeps the loaded values; without force, unchanged text is
    // skipped too.
    if (!ReadWholeFile(FConfigFile, text)) return false;
    if (!force && text == FLoadedSettings) return false;
    Log(Format("Recarregando as configurações de %s", FileNameOf(FConfigFile).c_str()));
    // ApplySettingsFile returns false only when no workflow runs; then an Idle shell whose new
    // values are valid starts as start-up does.
    if (!ApplySettingsFile()) {
        const TEnvironment& environment = TEnvironment::Instance();
        if (!SettingsInvalid(environment.Token(), environment.Url())) StartWorkflow();
    }
    PublishState();
    return true;
}

void TShell::btnUpdateClick() {
    const std::string url = FView.SelectedUrl();
    const std::string token = FView.TokenText();
    // If saving raises, nothing is logged and the environment keeps its values.
    SaveSettings(FConfigFile, token, url);
    Log("Token e URL salvos com sucesso");
    // The result is ignored: an Idle shell stays Idle here even with valid values.
    ApplySettingsFile();
}

bool TShell::ApplySettingsFile() {
    LoadSettings(FConfigFile, FView, LogProc());
    // Taken after the load, so a file that LoadSettings created or completed counts as unchanged
    // at the next reload.
    RememberSettingsText();
    LogNewValues(LogProc());
    if (!FWorkflow) return false;
    FWorkflow->ResetPrintingConfiguration();
    Log("O sistema ira recuperar as configurações de impressão na próxima execução");
    return true;
}

void TShell::MenuItem2Click() {
    // The timer goes off before the workflow is destroyed, so no cycle starts on it.
    FView.SetWorkflowTimerEnabled(false);
    FWorkflow.reset();
    if (FStatusBoard) FStatusBoard->SetState(kStateEnded, FClock.Now());
    FView.EndEventLoop();
}

void TShell::tmrWorkflowTimer() {
    if (!FWorkflow) return;
    // Disabled during the cycle so a long cycle never overlaps the next one, and the interval
    // counts from the cycle's end.
    FView.SetWorkflowTimerEnabled(false);
    // Taken before the cycle so the board gets both its start and its end.
    const TDateTime start = FClock.Now();
    std::string error;
    const bool ok = RunWorkflowTick(*FWorkflow, LogProc(), FClock, FIntervalSeconds, &error);
    if (FStatusBoard) FStatusBoard->CycleEnded(start, FClock.Now(), ok, error);
    FView.SetWorkflowTimerEnabled(true);
}

}  // namespace ruvelo
