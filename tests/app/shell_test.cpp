// Start-up, settings update, quit and the timer handler of the shell, through a recording view.
#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/settings_store.h"
#include "app/shell.h"
#include "core/environment.h"

namespace ruvelo {
namespace {

using testing::FakeWorkflowFactory;
using testing::MakeTime;
using testing::ReadFileBytes;
using testing::TFakeWorkflow;
using testing::TFixedClock;
using testing::TRecordingView;
using testing::TTempDir;
using testing::WriteFileBytes;
using Lines = std::vector<std::string>;

class ShellTest : public ::testing::Test {
protected:
    // Calling Reset from the constructor means every test starts with a shell already built, with
    // no settings file and nothing recorded.
    ShellTest() { Reset(); }
    void Reset() {
        // The previous shell is destroyed first, before the view it was built with is replaced by
        // a fresh recording.
        Shell.reset();
        View = TRecordingView();
        // The port lister is a lambda that calls the Ports member at each use. A test that
        // reassigns Ports after construction, but before FormCreate, is therefore seen by this
        // shell.
        Shell = std::make_unique<TShell>(
            View, Clock, FakeWorkflowFactory(Workflow, &Created), [this] { return Ports(); },
            Config);
    }
    // Writes settings the shell accepts: a [client] section with CRLF line ends, the given token
    // and the first URL choice.
    void WriteValidSettings(const std::string& token = "store-token-1234") {
        WriteFileBytes(Config,
                       "[client]\r\ntoken=" + token + "\r\nurl=" + UrlChoices()[0] + "\r\n");
    }

    TTempDir Dir;
    const std::string Config = Dir.File("ruvelo.ini");
    // The clock never moves, so every log stamp comes from this one moment. In the timer test, the
    // next-run time 14:00:30 is 30 seconds after it.
    TFixedClock Clock{MakeTime(2025, 2, 3, 14, 0, 0)};
    // This state is shared with each fake workflow the factory makes. Tests can set Cycle and read
    // Cycles, Resets and Destroyed after the shell owns the workflow.
    std::shared_ptr<TFakeWorkflow::TState> Workflow = std::make_shared<TFakeWorkflow::TState>();
    // Counts the workflows the factory made; 0 means the shell never left Idle.
    int Created = 0;
    // FormCreate lists these ports numbered from 1, as "1 - ..." lines in View.Printers.
    std::function<std::vector<std::string>()> Ports = [] {
        return std::vector<std::string>{"RAW:EPSON TM-T20", "RAW:Cozinha", "COM4"};
    };
    TRecordingView View;
    // Kept in a unique_ptr so that Reset can destroy and rebuild it.
    std::unique_ptr<TShell> Shell;
};

TEST_F(ShellTest, FirstStartWithoutFileCreatesItAndStaysIdle) {
    // With no settings file, FormCreate lists printers and writes an empty-valued file. It reports
    // the invalid settings twice and then makes no workflow, leaves the timer off and does not
    // hide.
    Shell->FormCreate();
    EXPECT_EQ(
        View.Messages(),
        (Lines{"Listando impressoras disponiveis", "O arquivo ruvelo.ini não existe",
               "Um novo arquivo será criado", "Url ou Token inválido", "Url ou Token inválido"}));
    // View.Lines holds each message behind the clock's stamp and " - ". Messages() compares the
    // same messages without the stamp.
    EXPECT_EQ(View.Lines.front(), "03/02/2025 14:00:00 - Listando impressoras disponiveis");
    EXPECT_EQ(View.Printers, (Lines{"1 - RAW:EPSON TM-T20", "2 - RAW:Cozinha", "3 - COM4"}));
    // The new file has the same CRLF layout as a valid one, with both values empty.
    EXPECT_EQ(ReadFileBytes(Config), "[client]\r\ntoken=\r\nurl=\r\n");
    // The URL combo is filled with every UrlChoices entry, in order.
    EXPECT_EQ(View.Choices, Lines(UrlChoices().begin(), UrlChoices().end()));
    EXPECT_EQ(Created, 0);
    EXPECT_FALSE(Shell->Running());
    EXPECT_FALSE(View.TimerEnabled);
    EXPECT_FALSE(View.HideEnabled);
}

TEST_F(ShellTest, ValidSettingsStartTheWorkflowThenTimerThenHide) {
    WriteValidSettings();
    // An empty port list adds nothing to View.Printers, and start-up still goes on.
    Ports = [] { return std::vector<std::string>{}; };
    Shell->FormCreate();
    // The timer is enabled before "Serviço iniciado" is logged, and hiding the window comes last.
    EXPECT_EQ(View.Events, (Lines{"log:Listando impressoras disponiveis", "timer:on",
                                  "log:Serviço iniciado", "hide"}));
    EXPECT_TRUE(View.Printers.empty());
    EXPECT_EQ(Created, 1);
    EXPECT_EQ(Workflow->Cycles, 0);  // the first cycle waits for the timer
    // Loading valid settings also sets the process-wide TEnvironment token.
    EXPECT_EQ(TEnvironment::Instance().Token(), "store-token-1234");
    // The saved URL is UrlChoices()[0], so the combo selection becomes index 0.
    EXPECT_EQ(View.Selected, 0);
    // The workflow's sink is the shell's log.
    Workflow->Log("Verificando pedidos");
    EXPECT_EQ(View.Lines.back(), "03/02/2025 14:00:00 - Verificando pedidos");
}

TEST_F(ShellTest, DefaultTokenWarnsButStarts) {
    // With this token the shell warns instead of refusing, and the workflow still starts.
    WriteValidSettings("3f1c5e0b-7d2a-4c6e-9b8f-1e2d3c4b5a69");
    Shell->FormCreate();
    EXPECT_EQ(View.Messages(),
              (Lines{"Listando impressoras disponiveis",
                     "TOKEN PADRÃO EM USO, CONFIGURAÇÃO NECESSÁRIA", "Serviço iniciado"}));
    EXPECT_TRUE(Shell->Running());
}

TEST_F(ShellTest, FailuresDuringStartUpPropagateAndLeaveTheShellIdle) {
    // A port lister that throws aborts FormCreate. The error propagates to the caller.
    Ports = []() -> std::vector<std::string> { throw ERuveloError("spooler fora do ar"); };
    EXPECT_THROW(Shell->FormCreate(), ERuveloError);
    EXPECT_EQ(View.Messages(), Lines{"Listando impressoras disponiveis"});
    // Listing ports comes before the settings file is checked, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(Config));

    // A settings folder that cannot exist (under a regular file; fails for root as well).
    WriteFileBytes(Dir.File("plain"), "x");
    View = TRecordingView();
    // A second shell whose settings path lies under a regular file, so no file can be created
    // there.
    TShell shell(View, Clock, FakeWorkflowFactory(Workflow, &Created), nullptr,
                 Dir.File("plain") + "/ruvelo.ini");
    // Failing to create the settings file throws ERuveloError. No workflow is made and the timer
    // stays off.
    EXPECT_THROW(shell.FormCreate(), ERuveloError);
    EXPECT_FALSE(shell.Running());
    EXPECT_FALSE(View.TimerEnabled);
    EXPECT_EQ(Created, 0);
}

TEST_F(ShellTest, UpdateWhileRunningSavesReloadsMasksAndResetsConfiguration) {
    WriteValidSettings();
    Shell->FormCreate();
    // Clears the start-up lines so that Messages() holds only what the update logs.
    View.Lines.clear();
    View.Token = "new-token-abcd";
    // Index 2 selects the third URL choice, which is what gets saved.
    View.Selected = 2;
    Shell->btnUpdateClick();
    EXPECT_EQ(View.Messages(),
              (Lines{"Token e URL salvos com sucesso", "Novos valores das variaveis de ambiente",
                     "Token: **********abcd URL: " + UrlChoices()[2],
                     "O sistema ira recuperar as configurações de impressão na próxima execução"}));
    EXPECT_EQ(ReadFileBytes(Config),
              "[client]\r\ntoken=new-token-abcd\r\nurl=" + UrlChoices()[2] + "\r\n");
    EXPECT_EQ(TEnvironment::Instance().Url(), UrlChoices()[2]);
    // The running workflow is reset once rather than recreated, as Created staying 1 shows.
    EXPECT_EQ(Workflow->Resets, 1);
    EXPECT_EQ(Created, 1);
    EXPECT_TRUE(View.TimerEnabled);
    // The unmasked token never reaches any log line.
    for (const auto& line : View.Lines) EXPECT_EQ(line.find("new-token"), std::string::npos);
}

TEST_F(ShellTest, UpdateWhileIdleNeitherStartsNorResets) {
    Shell->FormCreate();  // no file: Idle
    View.Lines.clear();
    View.Token = "abc";
    // A selection of -1 saves an empty URL, so reloading the settings finds them invalid.
    View.Selected = -1;  // nothing chosen: the saved URL is empty
    Shell->btnUpdateClick();
    EXPECT_EQ(View.Messages(),
              (Lines{"Token e URL salvos com sucesso", "Url ou Token inválido",
                     "Novos valores das variaveis de ambiente", "Token: *** URL: "}));
    EXPECT_EQ(Created, 0);
    EXPECT_FALSE(View.TimerEnabled);
}

TEST_F(ShellTest, UpdateThatCannotSaveLeavesTheRunningWorkflowAlone) {
    WriteValidSettings();
    Shell->FormCreate();
    std::filesystem::remove(Config);
    // A folder in the file's place makes the next save fail.
    std::filesystem::create_directory(Config);  // the file's place is now a folder
    View.Lines.clear();
    View.Token = "other";
    View.Selected = 1;
    // The failed save throws before anything is logged. The environment keeps the old token, so
    // the values are applied only after a successful save.
    EXPECT_THROW(Shell->btnUpdateClick(), ERuveloError);
    EXPECT_TRUE(View.Lines.empty());
    EXPECT_TRUE(Shell->Running());
    EXPECT_TRUE(View.TimerEnabled);
    EXPECT_EQ(Workflow->Resets, 0);
    EXPECT_EQ(TEnvironment::Instance().Token(), "store-token-1234");
}

TEST_F(ShellTest, QuitStopsTimerDestroysWorkflowAndEndsLoop) {
    WriteValidSettings();
    Shell->FormCreate();
    View.Events.clear();
    // MenuItem2Click is the quit action: it turns the timer off and then ends the loop.
    Shell->MenuItem2Click();
    EXPECT_EQ(View.Events, (Lines{"timer:off", "end"}));
    // Quitting while running destroys the workflow.
    EXPECT_TRUE(Workflow->Destroyed);
    EXPECT_FALSE(Shell->Running());

    Reset();  // quit while Idle only ends the loop
    Shell->FormCreate();
    View.Events.clear();
    Shell->MenuItem2Click();
    EXPECT_EQ(View.Events, (Lines{"timer:off", "end"}));
}

TEST_F(ShellTest, TimerRunsOneCycleWithTheTimerOffAndReportsFailures) {
    WriteValidSettings();
    Shell->FormCreate();
    bool timerDuringCycle = true;
    // The fake cycle records whether the timer was on while it ran, then fails.
    Workflow->Cycle = [&] {
        timerDuringCycle = View.TimerEnabled;
        throw ERuveloError("Http Code: 500 Msg: Internal Server Error");
    };
    View.Lines.clear();
    // The handler turns the timer off around the cycle and back on afterwards, even when the cycle
    // throws. The error is logged, not propagated.
    Shell->tmrWorkflowTimer();
    EXPECT_FALSE(timerDuringCycle);
    EXPECT_TRUE(View.TimerEnabled);
    EXPECT_EQ(Workflow->Cycles, 1);
    EXPECT_EQ(View.Messages(), (Lines{"Http Code: 500 Msg: Internal Server Error",
                                      "Erro [Próxima execução 14:00:30]"}));
}

}  // namespace
}  // namespace ruvelo
