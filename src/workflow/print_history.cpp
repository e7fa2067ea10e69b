// The print history on disk. Entries are small JSON files named by time, so listing needs no index
// and pruning needs no parsing; the bytes travel in Base64 because a ticket holds any byte.
#include "workflow/print_history.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/base64.h"
#include "core/paths.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Temporary files end in ".json.tmp", so IsEntry never picks up a half-written entry.
constexpr const char* kExtension = ".json";

// Standard Base64 with "=" padding, three bytes to four characters. For 4 bytes the second group
// holds one byte, giving two characters and "==", 8 in all.
std::string EncodeBase64(const TBytes& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Exact output size: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// Gives "yyyymmdd-hhmmss"; t - day is the time since midnight, floored to whole seconds, so
// 1:05:09.7 gives "010509".
std::string Stamp(TDateTime t) {
    const auto day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss time(floor<seconds>(t - day));
    return Format("%04d%02u%02u-%02d%02d%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
}

std::optional<TDateTime> MakeTime(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0) {
    const year_month_day ymd{std::chrono::year(year),
                             std::chrono::month(static_cast<unsigned>(month)),
                             std::chrono::day(static_cast<unsigned>(day))};
    // ymd.ok() rejects days that do not exist, such as month 13 or day 31 of a 30-day month; the
    // time parts are limited to 23:59:59.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return TDateTime(sys_days(ymd)) + hours(hour) + minutes(minute) + seconds(second);
}

// An empty field fails, so a field of zero length never reaches Number.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers pass only checked digits of at most four characters, so the value stays small.
int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The time an entry's file name starts with ("yyyymmdd-hhmmss"); none for other files.
std::optional<TDateTime> TimeOfName(const std::string& name) {
    // Only the first 15 characters are checked (8 digits, "-", 6 digits); the order number, suffix
    // and extension may follow.
    if (name.size() < 15 || name[8] != '-' || !AllDigits(std::string_view(name).substr(0, 8)) ||
        !AllDigits(std::string_view(name).substr(9, 6))) {
        return std::nullopt;
    }
    const std::string_view n(name);
    return MakeTime(Number(n.substr(0, 4)), Number(n.substr(4, 2)), Number(n.substr(6, 2)),
                    Number(n.substr(9, 2)), Number(n.substr(11, 2)), Number(n.substr(13, 2)));
}

// Only letters, digits and "-", at most 64 of them, so an ID joined to FFolder in Find cannot hold
// a path separator or "..".
bool ValidId(const std::string& id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

bool IsEntry(const fs::directory_entry& entry) {
    const std::string name = PathToUtf8(entry.path().filename());
    // The length test requires at least one character before ".json".
    return name.size() > 5 && name.compare(name.size() - 5, 5, kExtension) == 0 &&
           TimeOfName(name).has_value();
}

}  // namespace

fs::path HistoryFolder(const fs::path& logsDir) { return logsDir / "historico"; }

// Reorders the stamp's characters into the 19-character "yyyy-mm-dd hh:mm:ss" that Read checks
// for.
std::string FormatHistoryTime(TDateTime t) {
    const std::string s = Stamp(t);
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) +
           ":" + s.substr(11, 2) + ":" + s.substr(13, 2);
}

std::optional<TDateTime> ParseHistoryDate(const std::string& text) {
    const std::string_view t(text);
    if (t.size() == 10 && t[4] == '-' && t[7] == '-' && AllDigits(t.substr(0, 4)) &&
        AllDigits(t.substr(5, 2)) && AllDigits(t.substr(8, 2))) {
        return MakeTime(Number(t.substr(0, 4)), Number(t.substr(5, 2)), Number(t.substr(8, 2)));
    }
    // The second form is day/month/year: "05/03/yyyy" gives day 5 of month 3.
    if (t.size() == 10 && t[2] == '/' && t[5] == '/' && AllDigits(t.substr(0, 2)) &&
        AllDigits(t.substr(3, 2)) && AllDigits(t.substr(6, 4))) {
        return MakeTime(Number(t.substr(6, 4)), Number(t.substr(3, 2)), Number(t.substr(0, 2)));
    }
    return std::nullopt;
}

TPrintHistory::TPrintHistory(fs::path folder, TLogProc log)
    : FFolder(std::move(folder)), FLog(std::move(log)) {}

void TPrintHistory::Record(TPrintRecord record) {
    try {
        std::error_code error;
        // Runs on every record, so a deleted folder is created again.
        fs::create_directories(FFolder, error);
        if (error) throw ERuveloError(error.message());
        const std::string base = Stamp(record.Time) + Format("-%d", record.OrderId);
        record.Id = base;
        // Two documents of one order in the same second get "-2", "-3"… instead of overwriting
        // each other.
        for (int n = 2; fs::exists(FFolder / PathFromUtf8(record.Id + kExtension), error); ++n) {
            record.Id = base + Format("-%d", n);
        }
        const nlohmann::json entry = {
            {"id", record.Id},
            {"order_id", record.OrderId},
            {"printing_group_id", record.PrintingGroupId},
            {"port", record.Port},
            {"columns", record.Columns},
            {"time", FormatHistoryTime(record.Time)},
            {"copies", record.Copies},
            {"printed", record.Printed},
            {"result", record.Result},
            {"bytes", EncodeBase64(record.Bytes)},
        };
        // Replace, never ignore, text that is not UTF-8 (a port name from the platform).
        const std::string text =
            entry.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        // The entry is written under a ".tmp" name and renamed, so the ".json" name only ever
        // holds a complete file.
        const fs::path target = FFolder / PathFromUtf8(record.Id + kExtension);
        const fs::path temporary = FFolder / PathFromUtf8(record.Id + kExtension + ".tmp");
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            // Flushing before the check makes buffered write errors show up in the stream state.
            out.flush();
            if (!out) {
                out.close();
                fs::remove(temporary, error);
                throw ERuveloError("falha ao gravar " + PathToUtf8(temporary));
            }
        }
        fs::rename(temporary, target, error);
        if (error) {
            fs::remove(temporary, error);
            throw ERuveloError("falha ao gravar " + PathToUtf8(target));
        }
        // Pruning counts from the record's own time, not from the clock.
        Prune(record.Time);
    } catch (const std::exception& e) {
        if (FLog) {
            FLog(Format("Falha ao gravar o histórico de impressão da ordem %d: %s", record.OrderId,
                        e.what()));
        }
    }
}

TPrintRecord TPrintHistory::Read(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves `in` in a failed state.
    if (!in) throw ERuveloError("não foi possível ler o arquivo");
    const nlohmann::json entry = nlohmann::json::parse(text.str());
    TPrintRecord record;
    record.Id = entry.at("id").get<std::string>();
    record.OrderId = entry.at("order_id").get<int>();
    record.PrintingGroupId = entry.at("printing_group_id").get<int>();
    record.Port = entry.at("port").get<std::string>();
    record.Columns = entry.at("columns").get<int>();
    record.Copies = entry.at("copies").get<int>();
    record.Printed = entry.at("printed").get<bool>();
    record.Result = entry.at("result").get<std::string>();
    const std::string bytes = entry.at("bytes").get<std::string>();
    // An empty string is allowed: a record whose printer reported no bytes.
    if (!IsBase64(bytes) && !bytes.empty()) throw ERuveloError("bytes corrompidos");
    record.Bytes = DecodeBase64Lenient(bytes);
    const std::string time = entry.at("time").get<std::string>();
    // A shorter time string gives a shorter substring, which ParseHistoryDate rejects.
    const std::optional<TDateTime> day = ParseHistoryDate(time.substr(0, 10));
    // The ID must match the file name, so a renamed or copied file is not read under another
    // entry's ID.
    if (!day || time.size() != 19 || record.Id + kExtension != PathToUtf8(file.filename())) {
        throw ERuveloError("campos inválidos");
    }
    const std::optional<TDateTime> at = TimeOfName(record.Id);
    // The ID's stamp gives the time to the second; an ID without one, reachable through Find,
    // falls back to the start of the day in "time".
    record.Time = at ? *at : *day;
    return record;
}

std::vector<TPrintRecord> TPrintHistory::List() const {
    std::vector<fs::path> files;
    std::error_code error;
    // A missing folder sets `error` and yields no entries, so the list is empty.
    for (const auto& entry : fs::directory_iterator(FFolder, error)) {
        if (IsEntry(entry)) files.push_back(entry.path());
    }
    // By the name without its extension: "…-42" before "…-42-2", the order they were written.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.stem() < b.stem(); });
    std::vector<TPrintRecord> records;
    for (const fs::path& file : files) {
        try {
            records.push_back(Read(file));
        } catch (const std::exception& e) {
            if (FLog) {
                FLog("Entrada do histórico ignorada: " + PathToUtf8(file.filename()) + " (" +
                     e.what() + ")");
            }
        }
    }
    // Entries at the same second keep their name order because the sort is stable.
    std::stable_sort(records.begin(), records.end(),
                     [](const TPrintRecord& a, const TPrintRecord& b) { return a.Time < b.Time; });
    return records;
}

std::optional<TPrintRecord> TPrintHistory::Find(const std::string& id) const {
    // Checked before the ID touches the file system.
    if (!ValidId(id)) throw ERuveloError("Identificador de histórico inválido: " + id);
    const fs::path file = FFolder / PathFromUtf8(id + kExtension);
    std::error_code error;
    // Missing, not a regular file or not checkable all mean no entry.
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    try {
        return Read(file);
    } catch (const std::exception& e) {
        throw ERuveloError("Entrada do histórico " + id + " corrompida (" + e.what() + ")");
    }
}

void TPrintHistory::Prune(TDateTime now) const {
    std::vector<std::pair<TDateTime, fs::path>> entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FFolder, error)) {
        if (!IsEntry(entry)) continue;
        // The dereference holds because IsEntry has already parsed the name's time.
        entries.emplace_back(*TimeOfName(PathToUtf8(entry.path().filename())), entry.path());
    }
    // Newest first, so the position is the entry's rank by age.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    const TDateTime oldest = now - days(kMaxAgeDays);
    for (size_t i = 0; i < entries.size(); ++i) {
        // With 502 recent entries, positions 500 and 501, the two oldest, are removed; anything
        // older than 30 days before `now` goes too.
        if (i >= static_cast<size_t>(kMaxEntries) || entries[i].first < oldest) {
            fs::remove(entries[i].second, error);
        }
    }
}

}  // namespace ruvelo
