// The platform's five REST operations over a fresh transport each, and the exchange log that a
// call not answered with 200 leaves behind.
#include "api/ruvelo_api.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "api/executable_dir.h"
#include "api/web_client.h"
#include "core/environment.h"

namespace ruvelo {

namespace {

constexpr const char* kUserAgent = "RuveloEmbedded/1.2.0.0";

// Process-wide state shared by every operation and guarded by one mutex. The folder and the clock
// are read again at each failure, so changing them affects only later exchange logs.
struct TApiSettings {
    std::mutex lock;
    std::filesystem::path logFolder;  // empty: next to the executable
    std::shared_ptr<const IClock> clock;
};

// A function-local static, so the settings are built at first use, whatever order static
// initialisation takes elsewhere.
TApiSettings& Settings() {
    static TApiSettings settings;
    return settings;
}

// A null clock, either at start or after SetClock(nullptr), is replaced here by a new system
// clock. An exchange log therefore always gets its name from some clock.
std::shared_ptr<const IClock> CurrentClock() {
    TApiSettings& settings = Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    if (!settings.clock) settings.clock = NewSystemClock();
    return settings.clock;
}

// Paths enter messages as UTF-8. u8string yields char8_t text, which is copied byte for byte into
// a plain std::string.
std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Each operation builds its own client, so headers, cookies and bodies never carry over from one
// call to the next.
std::shared_ptr<IWebClient> CreateClient() {
    std::shared_ptr<IWebClient> client = TWebClient::NewClient();
    client->SetKeepAlive(true);
    client->SetUserAgent(kUserAgent);
    TStringList& headers = client->GetRequestHeaders();
    // An empty value still leaves an "Accept-Encoding:" line in the request headers.
    headers.SetValues("Accept-Encoding", "");
    headers.SetValues("Accept", "*/*");
    // The token is read at each call, so a changed token takes effect on the next operation.
    headers.SetValues("Authorization", TEnvironment::Instance().Token());
    return client;
}

// Writes the exchange dump to a new file in the log folder and raises EApiException naming it.
// A name already taken (same second, hour, day, month and year) gets a suffix, so an earlier
// exchange log is never replaced.
[[noreturn]] void RaiseRequestError(const IWebClient& client) {
    const std::filesystem::path folder = TRuveloApi::LogFolder();
    std::error_code error;
    // An existing folder is not an error. Failures come back through error_code instead of a
    // throw, and are raised here as ERuveloError.
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw ERuveloError(Format("Não foi possível criar a pasta %s: %s", Utf8Of(folder).c_str(),
                                  error.message().c_str()));
    }
    // LogFileName always ends in ".txt", so dropping its last four characters leaves the
    // twelve-digit stem that takes a "-n" suffix.
    const std::string name = TRuveloApi::LogFileName(CurrentClock()->Now());
    const std::string stem = name.substr(0, name.size() - 4);
    std::filesystem::path file = folder / name;
    // Suffixes count up from 1. With "<stem>.txt" and "<stem>-1.txt" both present, the loop stops
    // at "<stem>-2.txt".
    for (int suffix = 1; std::filesystem::exists(file, error); ++suffix) {
        file = folder / (stem + "-" + std::to_string(suffix) + ".txt");
    }
    file = std::filesystem::absolute(file, error);

    const std::string dump = client.GetDump();
    // Binary mode writes the dump's CR LF line ends unchanged.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(dump.data(), static_cast<std::streamsize>(dump.size()));
    out.close();
    // Checked after close, so a failure while flushing is caught as well.
    if (!out) {
        throw ERuveloError(Format("Não foi possível gravar o arquivo %s", Utf8Of(file).c_str()));
    }
    // A platform failing every second must not fill the disk with its error pages.
    TRuveloApi::PruneLogFolder(folder);
    // The caller gets the HTTP status and the file's path; the response body is found only in the
    // file.
    throw EApiException(client.GetResultCode(), "File " + Utf8Of(file));
}

template <typename TRecord>
std::unique_ptr<TRecord> GetRecord(const char* path) {
    // Any status other than exactly 200, including other 2xx codes, goes to RaiseRequestError. A
    // 200 body is parsed by the record's own LoadFromJson.
    const std::shared_ptr<IWebClient> client = CreateClient();
    client->Get(TEnvironment::Instance().Url() + path);
    if (client->GetResultCode() != 200) RaiseRequestError(*client);
    auto record = std::make_unique<TRecord>();
    record->LoadFromJson(client->GetResponseText());
    return record;
}

// The action follows the id: order 42 with "/accept" gives "<Url>/orders/42/accept". Success needs
// exactly 200.
void PostOrder(int orderId, const char* action) {
    const std::shared_ptr<IWebClient> client = CreateClient();
    client->Post(TEnvironment::Instance().Url() + "/orders/" + std::to_string(orderId) + action);
    if (client->GetResultCode() != 200) RaiseRequestError(*client);
}

// Forwards each call to the static operation, so code that holds an IRuveloApi can be given a fake
// instead.
class TRuveloApiClient final : public IRuveloApi {
public:
    std::unique_ptr<TClientConfiguration> GetPrintingConfiguration() override {
        return TRuveloApi::GetPrintingConfiguration();
    }
    std::unique_ptr<TNewOrders> GetNewOrders() override { return TRuveloApi::GetNewOrders(); }
    void RequestPrint(int orderId) override { TRuveloApi::RequestPrint(orderId); }
    std::unique_ptr<TPrintQueue> GetPrintQueue() override { return TRuveloApi::GetPrintQueue(); }
    void AcceptOrder(int orderId) override { TRuveloApi::AcceptOrder(orderId); }
};

}  // namespace

std::unique_ptr<IRuveloApi> NewRuveloApi() { return std::make_unique<TRuveloApiClient>(); }

std::unique_ptr<TClientConfiguration> TRuveloApi::GetPrintingConfiguration() {
    return GetRecord<TClientConfiguration>("/stores/printing-configuration");
}

std::unique_ptr<TNewOrders> TRuveloApi::GetNewOrders() {
    return GetRecord<TNewOrders>("/orders/new");
}

void TRuveloApi::RequestPrint(int orderId) { PostOrder(orderId, "/request-print"); }

std::unique_ptr<TPrintQueue> TRuveloApi::GetPrintQueue() {
    return GetRecord<TPrintQueue>("/orders/print-queue");
}

void TRuveloApi::AcceptOrder(int orderId) { PostOrder(orderId, "/accept"); }

std::filesystem::path TRuveloApi::LogFolder() {
    {
        TApiSettings& settings = Settings();
        std::lock_guard<std::mutex> guard(settings.lock);
        // The lock is held only inside this block; the default folder is worked out after it is
        // released.
        if (!settings.logFolder.empty()) return settings.logFolder;
    }
    return ExecutableFolder() / "logs";
}

void TRuveloApi::SetLogFolder(const std::filesystem::path& folder) {
    TApiSettings& settings = Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    settings.logFolder = folder;
}

void TRuveloApi::SetClock(std::shared_ptr<const IClock> clock) {
    TApiSettings& settings = Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    settings.clock = std::move(clock);
}

std::string TRuveloApi::LogFileName(TDateTime localTime) {
    using namespace std::chrono;
    // Flooring to days gives midnight of the date, and the remainder is the time of day. At
    // 14:05:09, for example, hours is 14 and seconds is 9, so the name starts "0914", followed by
    // day, month and four-digit year.
    const sys_days day = floor<days>(localTime);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(floor<seconds>(localTime - day));
    return Format("%02d%02d%02u%02u%04d.txt", static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.hours().count()), static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
}

namespace {

bool IsExchangeLogName(const std::string& name) {
    // "sshhddmmyyyy" "-n"? ".txt"
    if (name.size() < 16 || name.compare(name.size() - 4, 4, ".txt") != 0) return false;
    // Sixteen characters is the shortest valid name (twelve digits plus ".txt"), and the first
    // twelve must all be digits.
    for (size_t i = 0; i < 12; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    // The suffix is whatever lies between the digits and ".txt". "-3" and "-12" pass; "-" alone,
    // "-x" and "3" fail.
    const std::string suffix = name.substr(12, name.size() - 16);
    if (suffix.empty()) return true;
    if (suffix.size() < 2 || suffix[0] != '-') return false;
    return suffix.find_first_not_of("0123456789", 1) == std::string::npos;
}

}  // namespace

void TRuveloApi::PruneLogFolder(const std::filesystem::path& folder, std::uintmax_t maxBytes,
                                std::chrono::hours maxAge) {
    namespace fs = std::filesystem;
    struct TLog {
        fs::path path;
        fs::file_time_type written;
        std::uintmax_t size;
    };
    std::vector<TLog> logs;
    std::error_code error;
    // An error on opening or advancing the folder ends the scan, and pruning uses whatever was
    // collected so far. A missing folder therefore prunes nothing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        // Only regular files that are not symlinks are considered. An entry whose status cannot be
        // read is skipped.
        if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
        const std::u8string name = it->path().filename().u8string();
        if (!IsExchangeLogName(std::string(name.begin(), name.end()))) continue;
        const fs::file_time_type written = it->last_write_time(entryError);
        const std::uintmax_t size = it->file_size(entryError);
        // entryError keeps the failure of either the time query or the size query, so a file that
        // vanished during the scan is skipped instead of counted.
        if (entryError) continue;
        logs.push_back({it->path(), written, size});
    }
    // Newest first. Equal write times are ordered by path, descending, so the order is fixed from
    // run to run.
    std::sort(logs.begin(), logs.end(), [](const TLog& a, const TLog& b) {
        return a.written != b.written ? a.written > b.written : a.path > b.path;
    });
    // Age is measured against the file clock's present time, not against the IClock that names the
    // logs.
    const fs::file_time_type oldest = fs::file_time_type::clock::now() - maxAge;
    std::uintmax_t total = 0;
    for (const TLog& log : logs) {
        total += log.size;
        // The running total also counts files already deleted, so once it passes maxBytes every
        // older log goes too. With a 50 MiB limit and newest-first sizes of 30, 15, 10 and 5 MiB,
        // the totals are 30, 45, 55 and 60, and the last two are deleted. Removal failures are
        // ignored.
        if (total > maxBytes || log.written < oldest) {
            std::error_code ignored;
            fs::remove(log.path, ignored);
        }
    }
}

}  // namespace ruvelo
