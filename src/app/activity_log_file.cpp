/*
 * Writes time-stamped lines to one file per day in a folder and deletes day files older than
 * kKeepDays. Append prunes once per new day, tracked in FPrunedDay as a day number, then turns
 * bare LF into CR LF and reopens the day's file for the line. Prune recognises files through
 * DayOfName, which reads back the day that FileNameFor writes into a name; any other file in the
 * folder is skipped.
 */
#include "app/activity_log_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/errors.h"
#include "core/paths.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "atividade-";
constexpr char kSuffix[] = ".txt";

// Whole days since the clock's epoch, rounded down, so every moment of one day gives the same
// number.
long long DayNumber(TDateTime t) {
    return std::chrono::floor<std::chrono::days>(t).time_since_epoch().count();
}

// The day of an activity file's name, or false for any other name.
bool DayOfName(const std::string& name, long long& day) {
    // Accepts exactly the prefix, eight digits and ".txt", 22 characters in all. The digits must
    // form a real date, so a name with month 02 and day 30 is rejected and never pruned.
    const std::string prefix = kPrefix;
    if (name.size() != prefix.size() + 8 + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size() + 8, 4, kSuffix) != 0) {
        return false;
    }
    int value[3] = {0, 0, 0};
    const size_t widths[3] = {4, 2, 2};
    size_t at = prefix.size();
    for (int part = 0; part < 3; ++part) {
        for (size_t i = 0; i < widths[part]; ++i, ++at) {
            const char c = name[at];
            if (c < '0' || c > '9') return false;
            value[part] = value[part] * 10 + (c - '0');
        }
    }
    const std::chrono::year_month_day date{std::chrono::year{value[0]},
                                           std::chrono::month{static_cast<unsigned>(value[1])},
                                           std::chrono::day{static_cast<unsigned>(value[2])}};
    if (!date.ok()) return false;
    day = std::chrono::sys_days{date}.time_since_epoch().count();
    return true;
}

}  // namespace

TActivityLogFile::TActivityLogFile(std::string folder) : FFolder(std::move(folder)) {}

std::string TActivityLogFile::FileNameFor(TDateTime t) {
    // The year is printed with %04d and the month and day with %02u, giving the eight digits
    // DayOfName reads back.
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(t)};
    return Format("%s%04d%02u%02u%s", kPrefix, static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), kSuffix);
}

bool TActivityLogFile::Append(TDateTime now, const std::string& line) {
    const long long today = DayNumber(now);
    // FPrunedDay starts at -1, so the first Append prunes; later calls prune only when the day
    // number changes.
    if (today != FPrunedDay) {
        FPrunedDay = today;
        Prune(now);
    }
    // A failed create_directories is ignored here; it shows up as a failed write below.
    std::error_code ignored;
    const fs::path folder = PathFromUtf8(FFolder);
    fs::create_directories(folder, ignored);
    std::string text;
    text.reserve(line.size() + 2);
    // Only a bare LF gains a CR: "a\nb" becomes "a\r\nb" while "a\r\nb" stays as it is. The line
    // then always ends with CR LF.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\n' && (i == 0 || line[i - 1] != '\r')) text += '\r';
        text += line[i];
    }
    text += "\r\n";
    // Opened for each line: a file someone deleted or moved comes back at the next line.
    std::ofstream out(folder / FileNameFor(now), std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // The stream state after close reflects open, write and close failures alike.
    return static_cast<bool>(out);
}

void TActivityLogFile::Prune(TDateTime today) {
    // If today is day D, a file of day D-30 is kept and one of day D-31 is removed.
    const long long oldestKept = DayNumber(today) - kKeepDays;
    std::error_code error;
    // An error opening or stepping through the folder ends pruning silently. A failed remove is
    // not reported either, because the next increment reuses `error`.
    fs::directory_iterator it(PathFromUtf8(FFolder), error);
    if (error) return;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return;
        long long day = 0;
        // is_regular_file leaves alone a folder that happens to have such a name.
        if (DayOfName(PathToUtf8(it->path().filename()), day) && day < oldestKept &&
            it->is_regular_file(error)) {
            fs::remove(it->path(), error);
        }
    }
}

}  // namespace ruvelo
