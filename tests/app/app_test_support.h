// Test helpers for the shell: a unique temporary folder, file helpers, a fixed clock, a view that
// records what the shell did and a scriptable workflow.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell_view.h"
#include "core/clock.h"
#include "core/errors.h"
#include "workflow/workflow_interface.h"

namespace ruvelo::testing {

// Owns a newly created folder under the system temporary path and removes it, with its contents,
// on destruction; copying is deleted so two owners never remove the same folder.
class TTempDir {
public:
    TTempDir() {
        std::random_device random;
        // create_directory returns false when the name already exists, so a clash retries with a
        // new random number and attempt suffix, up to 100 times before throwing.
        for (int attempt = 0; attempt < 100; ++attempt) {
            FPath = std::filesystem::temp_directory_path() /
                    ("ruvelo-shell-" + std::to_string(random()) + std::to_string(attempt));
            if (std::filesystem::create_directory(FPath)) return;
        }
        throw std::runtime_error("no temporary folder");
    }
    ~TTempDir() {
        // The error_code overload keeps remove_all from throwing in the destructor; a folder that
        // cannot be removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    // A path inside the folder, as UTF-8 text.
    std::string File(const std::string& name) const { return (FPath / name).string(); }
    std::string Path() const { return FPath.string(); }

private:
    std::filesystem::path FPath;
};

// Reads in binary mode so CR LF pairs reach the caller unchanged.
inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Truncates and writes in binary mode, so the bytes land exactly as given.
inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns the time it was given until Set moves it, so time-dependent code sees a stable Now.
class TFixedClock final : public IClock {
public:
    explicit TFixedClock(TDateTime now) : FNow(now) {}
    TDateTime Now() const override { return FNow; }
    void Set(TDateTime now) { FNow = now; }

private:
    TDateTime FNow;
};

// Builds the time from calendar fields through sys_days, so no time zone is applied;
// MakeTime(2025, 2, 3, 9, 5, 7) is 3 February 2025 09:05:07.
inline TDateTime MakeTime(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    using namespace std::chrono;
    return TDateTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
}

// Records every operation; "log" events keep the whole line, Messages() strips the time stamp.
class TRecordingView : public IShellView {
public:
    // Each line is kept whole in Lines and, without its stamp, in Events, so tests can check both
    // the text and its order among timer, hide and end events.
    void AppendLog(const std::string& line) override {
        Lines.push_back(line);
        Events.push_back("log:" + StripStamp(line));
    }
    void AddPrinter(const std::string& entry) override { Printers.push_back(entry); }
    void SetTokenText(const std::string& token) override { Token = token; }
    std::string TokenText() const override { return Token; }
    void SetUrlChoices(const std::vector<std::string>& choices) override { Choices = choices; }
    void SelectUrl(int index) override { Selected = index; }
    // -1 and the initial -2 both read as no selection; any other index must lie inside Choices or
    // at() throws.
    std::string SelectedUrl() const override {
        return Selected < 0 ? std::string() : Choices.at(static_cast<size_t>(Selected));
    }
    void SetWorkflowTimerEnabled(bool enabled) override {
        TimerEnabled = enabled;
        Events.push_back(enabled ? "timer:on" : "timer:off");
    }
    void EnableHideTimer() override {
        HideEnabled = true;
        Events.push_back("hide");
    }
    void EndEventLoop() override {
        Ended = true;
        Events.push_back("end");
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const auto& line : Lines) messages.push_back(StripStamp(line));
        return messages;
    }

    // Lines shorter than the stamp come back unchanged, so a short line still shows in Messages.
    static std::string StripStamp(const std::string& line) {
        // "dd/mm/yyyy hh:MM:ss - " is 22 bytes.
        return line.size() >= 22 ? line.substr(22) : line;
    }

    std::vector<std::string> Lines;
    std::vector<std::string> Events;
    std::vector<std::string> Printers;
    std::vector<std::string> Choices;
    std::string Token;
    int Selected = -2;  // -2: never selected
    bool TimerEnabled = false;
    bool HideEnabled = false;
    bool Ended = false;
};

// A workflow whose cycle runs a script; counts its calls and reports its destruction.
class TFakeWorkflow final : public IWorkflow {
public:
    // Shared by the test and every fake the factory makes, so the counts and the Destroyed flag
    // outlive each fake.
    struct TState {
        int Cycles = 0;
        int Resets = 0;
        bool Destroyed = false;
        std::function<void()> Cycle;  // may throw
        TLogProc Log;
    };
    explicit TFakeWorkflow(std::shared_ptr<TState> state) : FState(std::move(state)) {}
    // Sets Destroyed through the shared state, letting a test see that the shell released this
    // workflow.
    ~TFakeWorkflow() override { FState->Destroyed = true; }
    void RunCycle() override {
        ++FState->Cycles;
        if (FState->Cycle) FState->Cycle();
    }
    void ResetPrintingConfiguration() override { ++FState->Resets; }

private:
    std::shared_ptr<TState> FState;
};

// A factory that hands out one fake per call, all sharing `state`.
inline TWorkflowFactory FakeWorkflowFactory(std::shared_ptr<TFakeWorkflow::TState> state,
                                            int* created = nullptr) {
    // Each call stores the shell's log callback in the shared state so a Cycle script can log
    // through it, clears Destroyed for the new fake, and bumps *created when a counter was passed.
    return [state, created](TLogProc log) -> std::unique_ptr<IWorkflow> {
        state->Log = std::move(log);
        state->Destroyed = false;
        if (created) ++*created;
        return std::make_unique<TFakeWorkflow>(state);
    };
}

}  // namespace ruvelo::testing
