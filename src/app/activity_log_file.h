// The activity log on disk: besides the window or standard output, every line goes to
// "atividade-AAAAMMDD.txt" (the day of the line) in the logs folder, UTF-8 with CR LF line ends,
// and a file is kept for kKeepDays days.
#pragma once

#include <string>

#include "core/clock.h"

namespace ruvelo {

// Not thread-safe: used from the thread that writes the activity log. Holds no file open between
// lines, so a file removed or moved by hand is simply created again.
class TActivityLogFile final {
public:
    static constexpr int kKeepDays = 30;

    explicit TActivityLogFile(std::string folder);

    // Appends `line` (already time-stamped; line breaks in it become CR LF) to the file of `now`'s
    // day, creating the folder when missing. The first line and the first line of each new day
    // also prune old files. Never raises: returns false when the line could not be written.
    bool Append(TDateTime now, const std::string& line);

    // Removes the activity files of days more than kKeepDays before `today`'s day; every other
    // file of the folder is left alone. Never raises.
    void Prune(TDateTime today);

    // "atividade-AAAAMMDD.txt" for the day of `t`.
    static std::string FileNameFor(TDateTime t);
    const std::string& Folder() const { return FFolder; }

private:
    std::string FFolder;
    long long FPrunedDay = -1;  // days since the epoch of the last pruning
};

}  // namespace ruvelo
