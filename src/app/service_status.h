// The service's status file, "estado.json" in the logs folder: what a running service last did,
// rewritten after every cycle so that `ruvelo-print status` (or a support technician) can read it
// without asking the service.
#pragma once

#include <string>
#include <vector>

#include "core/clock.h"

namespace ruvelo {

inline constexpr char kStatusFileName[] = "estado.json";

// Service states as written in the file.
inline constexpr char kStateRunning[] = "executando";  // workflow present, cycles run
inline constexpr char kStateIdle[] = "parado";         // settings invalid or start-up failed
inline constexpr char kStateEnded[] = "encerrado";     // quit

inline constexpr char kResultOk[] = "sucesso";
inline constexpr char kResultFailed[] = "falha";

struct TPrinterStatus {
    std::string Port;
    std::string LastDocument;  // time stamp of the last document, "dd/mm/yyyy hh:MM:ss"
    std::string LastResult;    // kResultOk or kResultFailed
    std::string LastError;     // why the last document failed; "" after a success
    int PrintedToday = 0;
    int FailedToday = 0;
};

struct TServiceStatus {
    long long Pid = 0;
    std::string Version;
    std::string ConfigFile;
    std::string State;
    std::string Started;  // time stamps are "dd/mm/yyyy hh:MM:ss", local time
    std::string Updated;
    std::string CycleStart;  // the last cycle; "" before the first one
    std::string CycleEnd;
    std::string CycleResult;  // kResultOk, kResultFailed or ""
    std::string LastError;    // the message that ended the last failed cycle (kept after a success)
    std::string LastErrorTime;
    std::string Day;  // the day the counts below belong to, "dd/mm/yyyy"
    int CyclesToday = 0;
    int FailedCyclesToday = 0;
    std::vector<TPrinterStatus> Printers;
};

std::string StatusToJson(const TServiceStatus& status);
// Raises ERuveloError for text that is not a status file.
TServiceStatus StatusFromJson(const std::string& text);

// Keeps a TServiceStatus and rewrites the file after every change of substance. Not thread-safe:
// used from the thread that runs the shell. Write failures never raise; the first one is returned
// by the call that met it so the caller can report it once.
class TStatusBoard final {
public:
    TStatusBoard(std::string folder, std::string configFile, std::string version, TDateTime now);

    // Each returns false when the file could not be written this time.
    bool SetState(const std::string& state, TDateTime now);
    bool CycleEnded(TDateTime start, TDateTime end, bool ok, const std::string& error);
    // A document went to `port` (printed, or failed with `error`). Written with the next cycle's
    // end, not at once: a cycle may print many documents.
    void DocumentDone(TDateTime now, const std::string& port, bool ok, const std::string& error);

    const TServiceStatus& Status() const { return FStatus; }
    std::string FilePath() const;

private:
    void RollDay(TDateTime now);
    bool Write(TDateTime now);

    std::string FFolder;
    TServiceStatus FStatus;
};

}  // namespace ruvelo
