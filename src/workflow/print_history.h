// The print history: every document the service printed (or tried to), with the bytes sent, kept
// in a folder so a lost ticket can be seen and printed again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"

namespace ruvelo {

struct TPrintRecord {
    std::string Id;  // set by Record: "yyyymmdd-hhmmss-<order>" with "-2", "-3"... when taken
    int OrderId = 0;
    int PrintingGroupId = 0;
    std::string Port;
    int Columns = 48;
    TDateTime Time{};
    int Copies = 0;
    bool Printed = false;  // the printer took the bytes
    std::string Result;    // "impresso", "impresso, não confirmado: ..." or "falha: ..."
    TBytes Bytes;          // one copy as sent to the printer
};

// What the workflow needs of the history; tests fake it.
class IPrintHistory {
public:
    virtual ~IPrintHistory() = default;
    // Keeps the record (filling its Id). Must not throw: a history that cannot be written never
    // stops printing.
    virtual void Record(TPrintRecord record) = 0;
};

// The history in a folder, one JSON file per document ("<id>.json"), each written whole under a
// temporary name and renamed, so a crash never leaves half an entry. After every record the
// folder keeps the newest kMaxEntries entries of the last kMaxAgeDays days.
class TPrintHistory final : public IPrintHistory {
public:
    static constexpr int kMaxEntries = 500;
    static constexpr int kMaxAgeDays = 30;

    // `log` receives a line for every entry that cannot be written or read (may be empty).
    TPrintHistory(std::filesystem::path folder, TLogProc log);

    void Record(TPrintRecord record) override;

    // The readable entries, oldest first. A corrupt entry is skipped with a log line.
    std::vector<TPrintRecord> List() const;
    // One entry; none when no entry has that ID. Throws ERuveloError for an ID that cannot be one
    // (anything but letters, digits and "-") and for a corrupt entry.
    std::optional<TPrintRecord> Find(const std::string& id) const;
    // Removes what is beyond the limits, counted from `now`.
    void Prune(TDateTime now) const;

    const std::filesystem::path& Folder() const { return FFolder; }

private:
    TPrintRecord Read(const std::filesystem::path& file) const;

    std::filesystem::path FFolder;
    TLogProc FLog;
};

// "historico" under a logs folder.
std::filesystem::path HistoryFolder(const std::filesystem::path& logsDir);

// "2026-12-15 10:42:33"
std::string FormatHistoryTime(TDateTime t);
// Reads "aaaa-mm-dd" or "dd/mm/aaaa" as the start of that day; none when malformed.
std::optional<TDateTime> ParseHistoryDate(const std::string& text);

}  // namespace ruvelo
