// The headless service loop in-process: start-up, cycle spacing, quitting and the Idle state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app/app_test_support.h"
#include "app/service_status.h"
#include "app/settings_store.h"
#include "console/headless_service.h"
#include "core/environment.h"

namespace ruvelo {
namespace {

using namespace std::chrono_literals;
using testing::FakeWorkflowFactory;
using testing::TFakeWorkflow;
using testing::TTempDir;
using testing::WriteFileBytes;
using Clock = std::chrono::steady_clock;

// Runs RunHeadlessService on a background thread against a fake workflow, a temporary settings
// file and a logs folder. Activity lines and notices are collected under one mutex.
class HeadlessServiceTest : public ::testing::Test {
protected:
    // The callbacks run on the service thread, so both of them lock Mutex before appending.
    TServiceOptions Options(int interval) {
        TServiceOptions options;
        options.ConfigFile = Config;
        options.LogsDir = Dir.File("logs");
        options.IntervalSeconds = interval;
        options.Workflow = FakeWorkflowFactory(Workflow, &Created);
        // Two ports, whose numbered list goes to Notices rather than to Activity.
        options.ListPorts = [] { return std::vector<std::string>{"RAW:Balcao", "COM2"}; };
        // Each activity line arrives with its time stamp; ActivityMessages strips it for
        // comparison.
        options.Activity = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(Mutex);
            Activity.push_back(line);
        };
        options.Notices = [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(Mutex);
            Notices.push_back(text);
        };
        return options;
    }
    void WriteValidSettings() {
        WriteSettings("[client]\r\ntoken=tok-123456\r\nurl=http://127.0.0.1:1\r\n");
    }
    // Replaced in one step, as the settings store does: a running service never reads half a file.
    void WriteSettings(const std::string& text) {
        // std::filesystem::rename replaces an existing Config, so the service sees either the old
        // content or the new.
        WriteFileBytes(Config + ".new", text);
        std::filesystem::rename(Config + ".new", Config);
    }
    // The lambda holds its own copy of options and shares Stop with the test. The future yields
    // the service's exit status.
    std::future<int> Start(const TServiceOptions& options) {
        return std::async(std::launch::async,
                          [this, options] { return RunHeadlessService(options, Stop); });
    }
    // Polls until `done` holds (or 20 s passed).
    static bool WaitUntil(const std::function<bool()>& done) {
        // 2000 polls 10 ms apart give about 20 seconds, with one last check after the loop.
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return done();
    }
    bool Logged(const std::string& message) {
        // Copies the messages under the lock, so Logged can run while the service appends.
        const auto messages = ActivityMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    std::vector<std::string> ActivityMessages() {
        std::lock_guard<std::mutex> lock(Mutex);
        std::vector<std::string> messages;
        for (const auto& line : Activity) {
            messages.push_back(testing::TRecordingView::StripStamp(line));
        }
        return messages;
    }

    TTempDir Dir;
    const std::string Config = Dir.File("ruvelo.ini");
    std::shared_ptr<TFakeWorkflow::TState> Workflow = std::make_shared<TFakeWorkflow::TState>();
    int Created = 0;
    // Shared by the test and the service: RequestStop ends the loop and RequestReload forces a
    // reread of the settings.
    TStopToken Stop;
    std::mutex Mutex;
    std::vector<std::string> Activity;
    std::vector<std::string> Notices;
};

TEST_F(HeadlessServiceTest, StopDuringTheWaitEndsItAtOnceAndQuits) {
    WriteValidSettings();
    // With a one-hour interval, no cycle can run before the stop request.
    auto service = Start(Options(3600));
    // Wait for start-up, then ask to stop long before the first cycle would run.
    for (int i = 0; i < 500 && ActivityMessages().size() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    // Waiting for two activity lines (the printer listing and the start) means the service is
    // already in its wait when asked to stop.
    const auto asked = Clock::now();
    Stop.RequestStop();
    ASSERT_EQ(service.wait_for(20s), std::future_status::ready);
    // The stop must cut the interval wait short: the service has to end within 5 s of the request.
    EXPECT_LT(Clock::now() - asked, 5s);
    EXPECT_EQ(service.get(), 0);
    EXPECT_EQ(Workflow->Cycles, 0);
    // The workflow is destroyed on exit even when no cycle ran.
    EXPECT_TRUE(Workflow->Destroyed);
    EXPECT_EQ(ActivityMessages(),
              (std::vector<std::string>{"Listando impressoras disponiveis", "Serviço iniciado"}));
    // The printer list is for the operator, not part of the activity stream.
    std::lock_guard<std::mutex> lock(Mutex);
    EXPECT_EQ(Notices, (std::vector<std::string>{"1 - RAW:Balcao", "2 - COM2"}));
}

TEST_F(HeadlessServiceTest, CyclesStartAnIntervalAfterThePreviousEndedAndStopWaitsForTheCycle) {
    WriteValidSettings();
    std::vector<Clock::time_point> starts, ends;
    Workflow->Cycle = [&] {
        starts.push_back(Clock::now());
        std::this_thread::sleep_for(400ms);
        // The stop is requested while the second cycle is still running.
        if (starts.size() == 2) Stop.RequestStop();  // asked while the cycle runs
        std::this_thread::sleep_for(100ms);
        ends.push_back(Clock::now());
    };
    auto service = Start(Options(1));
    ASSERT_EQ(service.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(service.get(), 0);
    // The running cycle is finished rather than cut off, and no third cycle starts after the stop.
    ASSERT_EQ(Workflow->Cycles, 2);  // the second cycle finished; no third one started
    EXPECT_EQ(ends.size(), 2u);
    // Spacing is measured from the end of one cycle to the start of the next, at least the
    // 1-second interval.
    EXPECT_GE(starts[1] - ends[0], 1s);
    EXPECT_TRUE(Workflow->Destroyed);
}

TEST_F(HeadlessServiceTest, FailedCycleIsLoggedWithTheConfiguredInterval) {
    WriteValidSettings();
    Workflow->Cycle = [&] {
        // The stop is requested before the failure, so exactly one cycle runs.
        Stop.RequestStop();
        throw ERuveloError("Http Code: 401 Msg: Unauthorized");
    };
    TServiceOptions options = Options(1);
    testing::TFixedClock fixed(testing::MakeTime(2025, 2, 3, 14, 0, 0));
    options.Clock = &fixed;
    auto service = Start(options);
    ASSERT_EQ(service.wait_for(30s), std::future_status::ready);
    const auto messages = ActivityMessages();
    // Four messages: the two start-up lines, the error text and the "Erro" line.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2], "Http Code: 401 Msg: Unauthorized");
    // The next-run time is the fixed clock plus the configured 1-second interval.
    EXPECT_EQ(messages[3], "Erro [Próxima execução 14:00:01]");
}

TEST_F(HeadlessServiceTest, InvalidSettingsStayIdleUntilStopped) {
    // No settings file exists, so the service goes Idle.
    auto service = Start(Options(1));
    // Still running after 1.5 s shows that the Idle state does not end the service by itself.
    EXPECT_EQ(service.wait_for(1500ms), std::future_status::timeout);
    Stop.RequestStop();
    ASSERT_EQ(service.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(service.get(), 0);
    EXPECT_EQ(Created, 0);
    EXPECT_EQ(Workflow->Cycles, 0);
    const auto messages = ActivityMessages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[4], "Url ou Token inválido");
    std::lock_guard<std::mutex> lock(Mutex);
    // The Idle notice is given once, after the two printer lines, even though the service keeps
    // waiting.
    ASSERT_EQ(Notices.size(), 3u);  // two printers, then the one Idle notice
    EXPECT_NE(Notices[2].find("Serviço parado"), std::string::npos);
}

TEST_F(HeadlessServiceTest, AnIdleServiceStartsOnceTheSettingsFileIsFixed) {
    auto service = Start(Options(1));
    // Waits until the five Idle start-up lines are logged before fixing the file.
    ASSERT_TRUE(WaitUntil([&] { return ActivityMessages().size() >= 5; }));
    WriteValidSettings();
    ASSERT_TRUE(WaitUntil([&] { return Workflow->Cycles > 0; })) << "never started";
    Stop.RequestStop();
    ASSERT_EQ(service.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(Created, 1);
    const auto messages = ActivityMessages();
    // After the five Idle lines come the reload announcement and the masked values. "tok-123456"
    // has 10 characters, giving 6 asterisks and "3456". The start line comes last.
    EXPECT_EQ(std::vector<std::string>(messages.begin() + 5, messages.end()),
              (std::vector<std::string>{"Recarregando as configurações de ruvelo.ini",
                                        "Novos valores das variaveis de ambiente",
                                        "Token: ******3456 URL: http://127.0.0.1:1",
                                        "Serviço iniciado"}));
}

TEST_F(HeadlessServiceTest, ChangedSettingsAreReadBeforeTheNextCycleAndAtAReloadRequest) {
    WriteValidSettings();
    auto service = Start(Options(1));
    ASSERT_TRUE(WaitUntil([&] { return Workflow->Cycles > 0; }));
    // A changed file is read before the next cycle, with no reload request.
    WriteSettings("[client]\r\ntoken=tok-999999\r\nurl=http://127.0.0.1:2\r\n");
    ASSERT_TRUE(WaitUntil([&] { return Logged("Token: ******9999 URL: http://127.0.0.1:2"); }));
    // Unchanged file: nothing until a reload is asked for (SIGHUP), which reads it anyway.
    const int resets = Workflow->Resets;
    // One reset so far, caused by the changed file.
    EXPECT_EQ(resets, 1);
    Stop.RequestReload();
    // A reload request resets the workflow again even though the file did not change.
    ASSERT_TRUE(WaitUntil([&] { return Workflow->Resets == 2; }));
    Stop.RequestStop();
    ASSERT_EQ(service.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(TEnvironment::Instance().Token(), "tok-999999");
    EXPECT_EQ(Created, 1);  // the running workflow was kept, not recreated
    const auto messages = ActivityMessages();
    const auto reloadLine =
        std::find(messages.begin(), messages.end(), "Token: ******9999 URL: http://127.0.0.1:2");
    ASSERT_NE(reloadLine, messages.end());
    // The reset announcement follows the new values.
    EXPECT_EQ(*(reloadLine + 1),
              "O sistema ira recuperar as configurações de impressão na próxima execução");
}

TEST_F(HeadlessServiceTest, ActivityLinesAndTheStatusGoToTheLogsFolder) {
    WriteValidSettings();
    Workflow->Cycle = [&] {
        Stop.RequestStop();
        throw ERuveloError("Http Code: 401 Msg: Unauthorized");
    };
    TServiceOptions options = Options(1);
    testing::TFixedClock fixed(testing::MakeTime(2025, 2, 3, 14, 0, 0));
    options.Clock = &fixed;
    options.Version = "9.9.9";
    auto service = Start(options);
    ASSERT_EQ(service.wait_for(30s), std::future_status::ready);
    std::string expected;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        // Each Activity line, stamp included, followed by CRLF, is what the day's activity file
        // must hold. The file is named after the fixed clock's day.
        for (const auto& line : Activity) expected += line + "\r\n";
    }
    EXPECT_EQ(testing::ReadFileBytes(Dir.File("logs/atividade-20250203.txt")), expected);
    // estado.json in the logs folder reports the ended state, the given version, the failed
    // result, the cycle start stamp, the error and today's counts.
    const TServiceStatus status =
        StatusFromJson(testing::ReadFileBytes(Dir.File("logs/estado.json")));
    EXPECT_EQ(status.State, kStateEnded);
    EXPECT_EQ(status.Version, "9.9.9");
    EXPECT_EQ(status.CycleResult, kResultFailed);
    EXPECT_EQ(status.CycleStart, "03/02/2025 14:00:00");
    EXPECT_EQ(status.LastError, "Http Code: 401 Msg: Unauthorized");
    EXPECT_EQ(status.CyclesToday, 1);
    EXPECT_EQ(status.FailedCyclesToday, 1);
}

TEST_F(HeadlessServiceTest, StartUpFailureIsReportedAndLeavesTheServiceIdle) {
    WriteFileBytes(Dir.File("plain"), "x");
    TServiceOptions options = Options(1);
    options.ConfigFile = Dir.File("plain") + "/ruvelo.ini";
    // Because the stop was requested beforehand, RunHeadlessService runs start-up once and returns
    // 0 on this thread.
    Stop.RequestStop();  // already asked: start-up runs, then the service quits
    EXPECT_EQ(RunHeadlessService(options, Stop), 0);
    EXPECT_EQ(Created, 0);
    std::lock_guard<std::mutex> lock(Mutex);
    // No lock file can be made there either: a warning, and the service runs unguarded.
    ASSERT_EQ(Notices.size(), 5u);
    // The first notice is a warning, and the fourth is the error naming the settings path.
    EXPECT_EQ(Notices[0].rfind("Aviso: ", 0), 0u) << Notices[0];
    EXPECT_EQ(Notices[3].rfind("Erro: ", 0), 0u) << Notices[3];
    EXPECT_NE(Notices[3].find(options.ConfigFile), std::string::npos) << Notices[3];
}

TEST_F(HeadlessServiceTest, NonPositiveIntervalIsRefused) {
    // An interval of 0 makes RunHeadlessService throw ERuveloError instead of returning a status.
    EXPECT_THROW(RunHeadlessService(Options(0), Stop), ERuveloError);
}

}  // namespace
}  // namespace ruvelo
