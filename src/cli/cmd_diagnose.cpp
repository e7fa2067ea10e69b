// "diagnose": for a support technician. Checks the settings file, reaches the platform with the
// token, and for every printing group of the store configuration activates its printer, reads its
// status and information and (with --test-print) prints a short test ticket. One table on stdout;
// exit 0 only when everything works. Writes nothing: neither the settings file nor exchange logs.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "api/http_engine.h"
#include "api/printing_configuration.h"
#include "app/ini_file.h"
#include "app/platform_files.h"
#include "app/process_info.h"
#include "app/service_status.h"
#include "app/settings_store.h"
#include "app/shell.h"
#include "cli/commands.h"
#include "console/console_streams.h"
#include "console/headless_service.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "posprinter/pos_printer.h"
#include "posprinter/text_routines.h"
#include "ruvelo_version.h"
#include "workflow/esc_pos_printer.h"

namespace ruvelo::cli {
namespace {

// Upper bound in milliseconds (20 s) for the single platform request below. The measured time is
// shown separately in the Plataforma row.
constexpr int kProbeTimeoutMs = 20000;
// Width in characters of the first table column. Padded fills shorter names up to it and leaves
// longer names unchanged, so their verdict starts right after them.
constexpr size_t kNameWidth = 30;

// Only Failed changes the exit status. Warning rows print as AVISO but still allow exit 0.
enum class TVerdict { Ok, Warning, Failed };

// Padded by characters, not bytes: names carry accents.
std::string Padded(const std::string& name) {
    size_t width = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which in valid UTF-8 is
    // the character count. For "VERIFICAÇÃO", 13 bytes give 11 characters, so 19 spaces are
    // appended.
    for (unsigned char c : name) width += (c & 0xC0) != 0x80;
    return name + std::string(width < kNameWidth ? kNameWidth - width : 0, ' ');
}

class TReport {
public:
    // The header is printed when the report is built. It must therefore be constructed after the
    // version line and before the first Row.
    TReport() { std::printf("%s RESULTADO\n", Padded("VERIFICAÇÃO").c_str()); }
    void Row(const std::string& name, TVerdict verdict, const std::string& detail) {
        // The flag only ever goes from false to true, so a single failed row anywhere makes
        // RunDiagnose exit with failure.
        if (verdict == TVerdict::Failed) FFailed = true;
        const char* word = verdict == TVerdict::Ok        ? "OK    "
                           : verdict == TVerdict::Warning ? "AVISO "
                                                          : "FALHA ";
        std::printf("%s %s%s\n", Padded(name).c_str(), word, detail.c_str());
        // Each row is flushed as soon as it is written, so the technician sees every check
        // complete before the next printer call starts.
        std::fflush(stdout);
    }
    bool Failed() const { return FFailed; }

private:
    bool FFailed = false;
};

std::vector<std::string> SplitLines(const std::string& text) {
    // Starts with one empty element, so text without any break still yields one line. Each CR or
    // LF opens a new element: "a\r\nb" gives "a", "", "b", and empty input gives one empty string.
    // The caller skips the blank ones.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// The library's words for a request that got no answer, with the kind of failure first.
std::string NoAnswerText(const std::string& error) {
    // Plain case-sensitive substring tests on the library's message.
    auto has = [&error](const char* word) { return error.find(word) != std::string::npos; };
    const char* kind = "sem resposta";
    // The tests run in this order and the first match wins. A message holding both "certificate"
    // and "connect" is reported as TLS, and "connection timed out" matches "connect" before it
    // reaches "timed out".
    if (has("resolve") || has("12007")) {
        kind = "nome do servidor não encontrado (DNS)";
    } else if (has("SSL") || has("TLS") || has("certificate") || has("12175") || has("12157") ||
               has("12045") || has("12038")) {
        kind = "falha na conexão segura (TLS/certificado)";
    } else if (has("refused") || has("connect") || has("12029")) {
        kind = "conexão recusada ou servidor inalcançável";
    } else if (has("timed out") || has("Timeout") || has("12002")) {
        kind = "tempo esgotado";
    }
    // An empty error yields only the kind, for example "sem resposta". Otherwise the raw message
    // follows after a colon.
    return std::string(kind) + (error.empty() ? "" : ": " + error);
}

std::string StatusWords(TPosPrinterStatus status, TVerdict& verdict) {
    // The verdict is an output parameter, so it is reset first and every return path leaves it
    // set.
    verdict = TVerdict::Ok;
    // A port that can only be written cannot report the printer's state. This is not a failure:
    // the verdict stays Ok.
    if (status.Contem(TPosTipoStatus::stApenasEscrita)) {
        return "a porta não devolve o estado da impressora";
    }
    if (status.Contem(TPosTipoStatus::stErroLeitura)) {
        verdict = TVerdict::Failed;
        return "a impressora não respondeu ao pedido de estado";
    }
    std::string words;
    auto add = [&words](const char* text) {
        words += (words.empty() ? "" : ", ") + std::string(text);
    };
    // Every fault present is listed, joined with commas. An open lid with no paper gives "tampa
    // aberta, sem papel" and a Failed verdict.
    if (status.Contem(TPosTipoStatus::stTampaAberta)) add("tampa aberta");
    if (status.Contem(TPosTipoStatus::stSemPapel)) add("sem papel");
    if (status.Contem(TPosTipoStatus::stOffLine)) add("desligada (off-line)");
    if (status.Contem(TPosTipoStatus::stErro)) add("em erro");
    if (!words.empty()) {
        verdict = TVerdict::Failed;
        return words;
    }
    // Low paper is checked only when no fault was found, so it never appears beside a fault. On
    // its own it yields a Warning.
    if (status.Contem(TPosTipoStatus::stPoucoPapel)) {
        verdict = TVerdict::Warning;
        return "pouco papel";
    }
    return "pronta (papel e tampa em ordem)";
}

TBytes TestTicket(const TPrintingGroupItem& group, const std::string& now) {
    // The dashed rule uses the group's columns only when they lie in 1..99, otherwise 32. The
    // Colunas line still prints the raw value, so 0 columns gives "Colunas: 0" above 32 dashes.
    const size_t rule = group.columns > 0 && group.columns < 100 ? group.columns : 32;
    return "<ce><n>TESTE DE IMPRESSÃO</n></ce>\nGrupo: " + group.name +
           "\nPorta: " + group.printer_path + "\nColunas: " + std::to_string(group.columns) + "\n" +
           now + "\n" + std::string(rule, '-') + "\n<corte>";
}

void CheckGroup(TReport& report, const TPrintingGroupItem& group, bool testPrint,
                const IClock& clock) {
    // Header row for the group. The sub-rows below are indented by two spaces so they read as
    // belonging to it.
    const std::string name = Format("Grupo %d %s", group.id, group.name.c_str());
    // A fresh printer object for each group, so no port state carries over from one group to the
    // next.
    TEscPosPrinter printer;
    try {
        // Every group is configured as an Epson ESC/POS model. If this throws, only the failed
        // header row appears and the group's other checks are skipped.
        printer.Configure(TPosPrinterModelo::ppEscPosEpson, group.printer_path, group.columns);
    } catch (const std::exception& e) {
        report.Row(name, TVerdict::Failed, e.what());
        return;
    }
    report.Row(name, TVerdict::Ok,
               Format("%s ativada, %d colunas", group.printer_path.c_str(), group.columns));
    // Status, information and the test print all go through this one activated device.
    TPosPrinter& pos = printer.PosPrinter();
    try {
        TVerdict verdict;
        const std::string words = StatusWords(pos.LerStatusImpressora(1), verdict);
        report.Row("  estado", verdict, words);
    } catch (const std::exception& e) {
        report.Row("  estado", TVerdict::Failed, e.what());
    }
    // Information is requested only from a readable port. A failure here is only a warning,
    // because the status row already judged the printer.
    if (pos.Device().PodeLer()) {
        try {
            // One line per item from the printer; the table wants them on one line.
            std::string info;
            // Each item is trimmed, blank ones are dropped, and the rest are joined with "; ".
            for (const std::string& item : SplitLines(pos.LerInfoImpressora())) {
                const std::string trimmed = TrimBlanks(item);
                if (!trimmed.empty()) info += (info.empty() ? "" : "; ") + trimmed;
            }
            report.Row("  informações", TVerdict::Ok, info.empty() ? "nenhuma informação" : info);
        } catch (const std::exception& e) {
            report.Row("  informações", TVerdict::Warning, e.what());
        }
    }
    // Only with --test-print. Without it, nothing reaches the paper.
    if (testPrint) {
        try {
            // Text in UTF-8, as the platform's documents: the engine's page conversion is off.
            printer.Print(Utf8ToCp1252(TestTicket(group, FormatLogTimestamp(clock.Now()))), 1);
            report.Row("  ticket de teste", TVerdict::Ok, "impresso");
        } catch (const std::exception& e) {
            report.Row("  ticket de teste", TVerdict::Failed, e.what());
        }
    }
    // Errors on deactivation are swallowed, so one misbehaving port cannot stop the checks of the
    // remaining groups or the final exit status.
    try {
        pos.Desativar();
    } catch (const std::exception&) {
    }
}

}  // namespace

int RunDiagnose(const TArgs& args) {
    TOptions options;
    std::string error;
    // --config and --logs take values; --test-print is a bare flag.
    if (!ParseOptions(args, {"--config", "--logs"}, {"--test-print"}, options, error)) {
        return UsageError("diagnose", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("diagnose", "argumento inesperado: " + options.Positional.front());
    }
    PrepareConsoleStreams();
    const std::string* config = options.Find("--config");
    const std::string configFile = config ? *config : DefaultConfigFile();
    const std::string* logs = options.Find("--logs");
    const std::string logsDir = logs ? *logs : DefaultLogsDir();
    // One clock serves both the header timestamp and every test ticket.
    const auto clock = NewSystemClock();

    std::printf("ruvelo-print %s (revisão %s), %s\n\n", RUVELO_VERSION, RUVELO_GIT_REVISION,
                FormatLogTimestamp(clock->Now()).c_str());
    TReport report;

    // The service, from its status file.
    try {
        // The service check never ends the run. A missing status file, a stopped process or an
        // unreadable file is only a warning; only a live service in the idle state counts as a
        // failure.
        std::string text;
        const std::string path = PathToUtf8(PathFromUtf8(logsDir) / kStatusFileName);
        if (!ReadWholeFile(path, text)) {
            report.Row("Serviço", TVerdict::Warning, "nenhum estado em " + path);
        } else {
            const TServiceStatus s = StatusFromJson(text);
            // A status not marked ended whose process is gone is treated the same as a stopped
            // service.
            if (s.State == kStateEnded || !ProcessAlive(s.Pid)) {
                report.Row("Serviço", TVerdict::Warning, "não está em execução");
            } else {
                report.Row("Serviço", s.State == kStateIdle ? TVerdict::Failed : TVerdict::Ok,
                           Format("%s (processo %lld), último ciclo: %s", s.State.c_str(), s.Pid,
                                  s.CycleResult.empty() ? "nenhum" : s.CycleResult.c_str()));
            }
        }
    } catch (const std::exception& e) {
        report.Row("Serviço", TVerdict::Warning, e.what());
    }

    // The settings file, read only: diagnose never creates or rewrites it.
    std::string token, url;
    try {
        std::string text;
        // From here on, a failure ends the run at once with the failed row as the last line, since
        // nothing later can be checked without these settings.
        if (!ReadWholeFile(configFile, text)) {
            report.Row("Arquivo de configurações", TVerdict::Failed, configFile + " não existe");
            return kExitFailure;
        }
        const TIniFile ini(text);
        token = ini.ReadString(kSettingsSection, kTokenKey);
        url = ini.ReadString(kSettingsSection, kUrlKey);
        report.Row("Arquivo de configurações", TVerdict::Ok, configFile);
    } catch (const std::exception& e) {
        report.Row("Arquivo de configurações", TVerdict::Failed, e.what());
        return kExitFailure;
    }
    if (SettingsInvalid(token, url)) {
        report.Row("Token e URL", TVerdict::Failed, "Url ou Token inválido");
        return kExitFailure;
    }
    // A token equal to the default still passes, but as a warning. The token is shown masked and
    // the URL in full.
    report.Row("Token e URL", token == DefaultToken() ? TVerdict::Warning : TVerdict::Ok,
               (token == DefaultToken() ? "TOKEN PADRÃO EM USO, " : "") +
                   Format("token %s, URL %s", MaskToken(token).c_str(), url.c_str()));

    // The platform, with the service's request headers.
    THttpRequest request;
    request.method = "GET";
    // The path is appended as it stands to the configured URL.
    request.url = url + "/stores/printing-configuration";
    // The token follows "Authorization:" unchanged, with no scheme word before it.
    request.headerLines = {"User-Agent: RuveloEmbedded/1.2.0.0", "Accept-Encoding:", "Accept:*/*",
                           "Authorization:" + token};
    THttpEngineSettings settings;
    settings.timeoutMs = kProbeTimeoutMs;
    THttpResponse response;
    // The timing covers only the Exchange call.
    const auto started = std::chrono::steady_clock::now();
    NewHttpEngine()->Exchange(request, settings, response);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // No status line at all means no answer was received. NoAnswerText turns the library's error
    // into a kind of failure.
    if (!response.statusReceived) {
        report.Row("Plataforma", TVerdict::Failed, NoAnswerText(response.error));
        return kExitFailure;
    }
    // Any status other than 200 is a failure, and 401 or 403 also carries the refused-token hint.
    // For example, 403 Forbidden shows "HTTP 403 Forbidden (token recusado)".
    if (response.code != 200) {
        report.Row("Plataforma", TVerdict::Failed,
                   Format("HTTP %d %s%s", response.code, response.reason.c_str(),
                          response.code == 401 || response.code == 403 ? " (token recusado)" : ""));
        return kExitFailure;
    }
    report.Row("Plataforma", TVerdict::Ok, Format("HTTP 200 em %.2f s", seconds));

    TClientConfiguration configuration;
    try {
        // A body that does not load as a client configuration ends the run as failed.
        configuration.LoadFromJson(response.body);
    } catch (const std::exception& e) {
        report.Row("Configuração de impressão", TVerdict::Failed, e.what());
        return kExitFailure;
    }
    const TPrintingConfiguration& printing = configuration.printing_configuration;
    // A store with printing disabled is only a warning, so its printers are still checked below.
    report.Row("Configuração de impressão",
               printing.printing_service_enabled ? TVerdict::Ok : TVerdict::Warning,
               Format("impressão %s, %d grupo(s)",
                      printing.printing_service_enabled ? "habilitada" : "DESABILITADA na loja",
                      configuration.printing_groups.Count()));
    // Having no groups is a failure but not an early return: the loop below does nothing, and the
    // exit is a failure.
    if (configuration.printing_groups.Count() == 0) {
        report.Row("Grupos de impressão", TVerdict::Failed, "nenhum grupo configurado");
    }
    const bool testPrint = options.Find("--test-print") != nullptr;
    // Groups are checked one after another in the configuration's order, each adding its own rows
    // and possibly failures.
    for (const TPrintingGroupItem& group : configuration.printing_groups) {
        CheckGroup(report, group, testPrint, *clock);
    }
    // A failed flush of the table also makes the run fail, even if every check passed.
    if (std::fflush(stdout) != 0) return kExitFailure;
    return report.Failed() ? kExitFailure : kExitOk;
}

}  // namespace ruvelo::cli
