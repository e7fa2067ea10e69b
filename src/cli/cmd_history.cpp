// "history" lists the print history, one ticket a line starting with its ID; "reprint" sends one
// of them again, with a "2ª VIA" line on top, without telling the platform anything.
#include <cstdio>

#include "cli/commands.h"
#include "console/headless_service.h"
#include "core/paths.h"
#include "device/pos_device.h"
#include "workflow/print_history.h"

namespace ruvelo::cli {
namespace {

TPrintHistory OpenHistory(const TOptions& options) {
    const std::string* logs = options.Find("--logs");
    return TPrintHistory(
        HistoryFolder(PathFromUtf8(logs ? *logs : DefaultLogsDir())),
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
}

// Ports and results come from the platform and from error messages: a control character must not
// reach the terminal.
std::string Shown(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

}  // namespace

TBytes SecondCopyHeader() {
    // Character table WPC1252 first: the "ª" must print whatever table the printer was left in;
    // the ticket's own initialisation follows and sets everything again.
    using namespace std::string_literals;
    return "\x1B\x74\x10\x1B\x61\x01\x1B\x21\x38"s + "2\xAA VIA" + "\x1B\x21\x00\x1B\x61\x00\n\n"s;
}

int RunHistory(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--logs", "--order", "--since"}, {}, options, error)) {
        return UsageError("history", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("history", "argumento inesperado: " + options.Positional.front());
    }
    std::optional<int> order;
    if (const std::string* text = options.Find("--order")) {
        if (text->empty() || text->size() > 9 ||
            text->find_first_not_of("0123456789") != std::string::npos) {
            return UsageError("history", "pedido inválido: " + *text);
        }
        order = std::stoi(*text);
    }
    std::optional<TDateTime> since;
    if (const std::string* text = options.Find("--since")) {
        since = ParseHistoryDate(*text);
        if (!since) {
            return UsageError("history",
                              "data inválida: " + *text + " (use AAAA-MM-DD ou DD/MM/AAAA)");
        }
    }
    for (const TPrintRecord& record : OpenHistory(options).List()) {
        if (order && record.OrderId != *order) continue;
        if (since && record.Time < *since) continue;
        std::printf("%s  %s  pedido %d  grupo %d  %s  %d cópia(s)  %s\n", record.Id.c_str(),
                    FormatHistoryTime(record.Time).c_str(), record.OrderId, record.PrintingGroupId,
                    Shown(record.Port).c_str(), record.Copies, Shown(record.Result).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunReprint(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--logs", "--port"}, {}, options, error)) {
        return UsageError("reprint", error);
    }
    if (options.Positional.size() != 1) return UsageError("reprint", "informe um ID do histórico");
    const std::string& id = options.Positional[0];
    try {
        const std::optional<TPrintRecord> record = OpenHistory(options).Find(id);
        if (!record) throw ERuveloError("impressão " + id + " não encontrada no histórico");
        if (record->Bytes.empty()) throw ERuveloError("a impressão " + id + " não guardou bytes");
        const std::string* port = options.Find("--port");
        const std::string target = port ? *port : record->Port;
        TPosDevice device;
        device.SetPorta(target);
        device.Ativar();
        try {
            device.EnviaString(SecondCopyHeader() + record->Bytes);
        } catch (...) {
            device.Desativar();
            throw;
        }
        device.Desativar();
        std::printf("Impressão %s (pedido %d) reenviada para %s\n", id.c_str(), record->OrderId,
                    Shown(target).c_str());
    } catch (const std::exception& e) {
        return Failure("reprint", e.what());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace ruvelo::cli
