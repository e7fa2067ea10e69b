/*
 * Converts TServiceStatus to and from the JSON of the status file, and keeps a TStatusBoard that
 * updates it. The board fills the process id, version, absolute settings path and start time when
 * built. SetState and CycleEnded change fields and then rewrite the file through Write.
 * DocumentDone changes only memory, so printer data reaches disk with the next write. RollDay
 * zeroes the daily counts whenever the day of the given time differs from Day.
 */
#include "app/service_status.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/platform_files.h"
#include "app/process_info.h"
#include "core/errors.h"
#include "core/paths.h"

namespace ruvelo {
namespace {

// FormatLogTimestamp gives "dd/mm/yyyy hh:MM:ss", so the first 10 characters are the "dd/mm/yyyy"
// day.
std::string DayText(TDateTime t) { return FormatLogTimestamp(t).substr(0, 10); }

}  // namespace

std::string StatusToJson(const TServiceStatus& s) {
    // ordered_json keeps keys in insertion order, so the file lists fields in the order written
    // here.
    nlohmann::ordered_json printers = nlohmann::ordered_json::array();
    for (const TPrinterStatus& p : s.Printers) {
        printers.push_back({{"porta", p.Port},
                            {"ultimo_documento", p.LastDocument},
                            {"resultado", p.LastResult},
                            {"erro", p.LastError},
                            {"impressos_hoje", p.PrintedToday},
                            {"falhas_hoje", p.FailedToday}});
    }
    // "ultimo_ciclo" and "ultimo_erro" are nested objects; StatusFromJson reads back the same
    // names.
    const nlohmann::ordered_json json = {
        {"pid", s.Pid},
        {"versao", s.Version},
        {"configuracao", s.ConfigFile},
        {"estado", s.State},
        {"iniciado_em", s.Started},
        {"atualizado_em", s.Updated},
        {"ultimo_ciclo",
         {{"inicio", s.CycleStart}, {"fim", s.CycleEnd}, {"resultado", s.CycleResult}}},
        {"ultimo_erro", {{"quando", s.LastErrorTime}, {"mensagem", s.LastError}}},
        {"dia", s.Day},
        {"ciclos_hoje", s.CyclesToday},
        {"ciclos_com_falha_hoje", s.FailedCyclesToday},
        {"impressoras", printers},
    };
    // Messages come from printers and the network: invalid UTF-8 is replaced, never fatal.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

TServiceStatus StatusFromJson(const std::string& text) {
    try {
        // Only "pid" and "estado" are required through at(), which throws when either is missing.
        // Every other field uses value() with a default, so a file without them still reads. A
        // field of the wrong type still throws.
        const nlohmann::json json = nlohmann::json::parse(text);
        TServiceStatus s;
        s.Pid = json.at("pid").get<long long>();
        s.Version = json.value("versao", "");
        s.ConfigFile = json.value("configuracao", "");
        s.State = json.at("estado").get<std::string>();
        s.Started = json.value("iniciado_em", "");
        s.Updated = json.value("atualizado_em", "");
        // A missing object becomes an empty one, so the inner value() calls fall back to their
        // defaults.
        const nlohmann::json cycle = json.value("ultimo_ciclo", nlohmann::json::object());
        s.CycleStart = cycle.value("inicio", "");
        s.CycleEnd = cycle.value("fim", "");
        s.CycleResult = cycle.value("resultado", "");
        const nlohmann::json error = json.value("ultimo_erro", nlohmann::json::object());
        s.LastErrorTime = error.value("quando", "");
        s.LastError = error.value("mensagem", "");
        s.Day = json.value("dia", "");
        s.CyclesToday = json.value("ciclos_hoje", 0);
        s.FailedCyclesToday = json.value("ciclos_com_falha_hoje", 0);
        for (const nlohmann::json& p : json.value("impressoras", nlohmann::json::array())) {
            TPrinterStatus printer;
            printer.Port = p.value("porta", "");
            printer.LastDocument = p.value("ultimo_documento", "");
            printer.LastResult = p.value("resultado", "");
            printer.LastError = p.value("erro", "");
            printer.PrintedToday = p.value("impressos_hoje", 0);
            printer.FailedToday = p.value("falhas_hoje", 0);
            s.Printers.push_back(printer);
        }
        return s;
    } catch (const nlohmann::json::exception& e) {
        // Every library exception becomes ERuveloError: bad syntax, a missing required key or a
        // wrong type.
        throw ERuveloError(Format("Arquivo de estado inválido: %s", e.what()));
    }
}

// State stays empty until the first SetState; nothing is written to disk here.
TStatusBoard::TStatusBoard(std::string folder, std::string configFile, std::string version,
                           TDateTime now)
    : FFolder(std::move(folder)) {
    FStatus.Pid = CurrentProcessId();
    FStatus.Version = std::move(version);
    // Absolute, so that `status --config` from another folder still recognises it.
    std::error_code error;
    // The error_code overload does not throw; on failure the path is kept as given.
    const std::filesystem::path absolute =
        std::filesystem::absolute(PathFromUtf8(configFile), error);
    FStatus.ConfigFile = error ? configFile : PathToUtf8(absolute);
    FStatus.Started = FormatLogTimestamp(now);
    FStatus.Day = DayText(now);
}

std::string TStatusBoard::FilePath() const {
    return PathToUtf8(PathFromUtf8(FFolder) / kStatusFileName);
}

// Any change of day text resets the counts, a clock set back included. The printer entries stay
// and only their counters are zeroed.
void TStatusBoard::RollDay(TDateTime now) {
    const std::string day = DayText(now);
    if (day == FStatus.Day) return;
    FStatus.Day = day;
    FStatus.CyclesToday = FStatus.FailedCyclesToday = 0;
    for (TPrinterStatus& printer : FStatus.Printers) printer.PrintedToday = printer.FailedToday = 0;
}

bool TStatusBoard::SetState(const std::string& state, TDateTime now) {
    FStatus.State = state;
    return Write(now);
}

// The day is rolled by the end time, so a cycle crossing midnight counts in the day it ended. A
// success leaves LastError and LastErrorTime as they were.
bool TStatusBoard::CycleEnded(TDateTime start, TDateTime end, bool ok, const std::string& error) {
    RollDay(end);
    FStatus.CycleStart = FormatLogTimestamp(start);
    FStatus.CycleEnd = FormatLogTimestamp(end);
    FStatus.CycleResult = ok ? kResultOk : kResultFailed;
    ++FStatus.CyclesToday;
    if (!ok) {
        ++FStatus.FailedCyclesToday;
        FStatus.LastError = error;
        FStatus.LastErrorTime = FStatus.CycleEnd;
    }
    return Write(end);
}

// Entries are added only when no port matches, so each port has at most one entry. The pointer
// into the vector is used before any later push_back could move it.
void TStatusBoard::DocumentDone(TDateTime now, const std::string& port, bool ok,
                                const std::string& error) {
    RollDay(now);
    TPrinterStatus* printer = nullptr;
    for (TPrinterStatus& p : FStatus.Printers) {
        if (p.Port == port) printer = &p;
    }
    if (printer == nullptr) {
        FStatus.Printers.push_back(TPrinterStatus{});
        printer = &FStatus.Printers.back();
        printer->Port = port;
    }
    printer->LastDocument = FormatLogTimestamp(now);
    printer->LastResult = ok ? kResultOk : kResultFailed;
    printer->LastError = ok ? std::string() : error;
    // The conditional picks which counter to increment: a success adds to PrintedToday, a failure
    // to FailedToday.
    ++(ok ? printer->PrintedToday : printer->FailedToday);
}

// Updated is stamped even when the write fails. A folder that cannot be created is ignored here;
// ReplaceFileAtomically then fails, and the catch turns that into false.
bool TStatusBoard::Write(TDateTime now) {
    FStatus.Updated = FormatLogTimestamp(now);
    try {
        std::error_code ignored;
        std::filesystem::create_directories(PathFromUtf8(FFolder), ignored);
        ReplaceFileAtomically(FilePath(), StatusToJson(FStatus));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ruvelo
