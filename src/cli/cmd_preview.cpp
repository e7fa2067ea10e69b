// "preview": a document (tag language, as render reads it), a raw ESC/POS stream or a ticket of
// the print history drawn as the printer prints it, into a PNG file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/commands.h"
#include "console/headless_service.h"
#include "core/paths.h"
#include "posprinter/binary_stdio.h"
#include "posprinter/text_routines.h"
#include "preview/escpos_preview.h"
#include "workflow/esc_pos_printer.h"
#include "workflow/print_history.h"

namespace ruvelo::cli {
namespace {

namespace fs = std::filesystem;

int Fail(const std::string& message) { return Failure("preview", message); }

TBytes ReadInput(const std::string& name) {
    // An empty name or "-" reads all of standard input.
    if (name.empty() || name == "-") {
        return TBytes(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::ifstream in(PathFromUtf8(name), std::ios::binary);
    if (!in) throw ERuveloError("Arquivo: " + name + " não encontrado");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ERuveloError("Falha ao ler o arquivo " + name);
    return text.str();
}

// Written under another name and renamed, so a viewer never shows half a picture.
void WriteFile(const fs::path& path, const TBytes& bytes) {
    // The temporary file sits beside the target with ".tmp" appended, for example "out.png.tmp",
    // so the rename stays within one directory.
    fs::path temporary = path;
    temporary += ".tmp";
    {
        // Scoped so the stream is closed before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // Checked after flush, so a write error that only appears at flush time is caught too.
        if (!out) throw ERuveloError("Não foi possível gravar " + PathToUtf8(path));
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        // The temporary is removed after a failed rename. The result of that removal is not
        // reported.
        fs::remove(temporary, error);
        throw ERuveloError("Não foi possível gravar " + PathToUtf8(path));
    }
}

}  // namespace

int RunPreview(const TArgs& args) {
    // Called before any read from stdin and before the PNG can be written to stdout.
    UsarStdioBinario();
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--columns", "--out", "--history", "--logs"}, {"--escpos"}, options,
                      error)) {
        return UsageError("preview", error);
    }
    const std::string* history = options.Find("--history");
    if (options.Positional.size() > 1) return UsageError("preview", "informe no máximo um ARQUIVO");
    if (history && !options.Positional.empty()) {
        return UsageError("preview", "--history não se usa com ARQUIVO");
    }
    // 48 unless --columns is given. For a history ticket without --columns, the ticket's recorded
    // width is used instead.
    int columns = 48;
    const std::string* columnsText = options.Find("--columns");
    if (columnsText) {
        // Digits only and at most four of them, so stoi cannot throw. The value must then lie
        // within 1..1000.
        if (columnsText->empty() || columnsText->size() > 4 ||
            columnsText->find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(*columnsText) < 1 || std::stoi(*columnsText) > 1000) {
            return UsageError("preview", "valor inválido para --columns: " + *columnsText);
        }
        columns = std::stoi(*columnsText);
    }
    try {
        TBytes escpos;
        std::string defaultOut;
        if (history) {
            const std::string* logs = options.Find("--logs");
            const TPrintHistory store(HistoryFolder(PathFromUtf8(logs ? *logs : DefaultLogsDir())),
                                      [](const std::string&) {});
            const std::optional<TPrintRecord> record = store.Find(*history);
            if (!record) return Fail("impressão " + *history + " não encontrada no histórico");
            escpos = record->Bytes;
            // An explicit --columns overrides the width stored with the ticket.
            if (!columnsText) columns = record->Columns;
            defaultOut = *history + ".png";
        } else {
            const std::string name = options.Positional.empty() ? "" : options.Positional[0];
            TBytes input = ReadInput(name);
            const bool raw = options.Find("--escpos") != nullptr;
            // As render and print do: the printer reads Windows-1252, editors write UTF-8.
            if (!raw && !SoAscii(input) && Utf8Valido(input)) {
                input = Utf8ToCp1252(input);
                std::fputs(
                    "ruvelo-print preview: nota: documento em UTF-8 convertido para "
                    "Windows-1252\n",
                    stderr);
            }
            escpos = raw ? input : RenderDocumentBytes(input, columns);
            if (!name.empty() && name != "-") {
                defaultOut = PathToUtf8(PathFromUtf8(name).replace_extension(".png"));
                // For "ticket.png", replace_extension gives back the same name, so the output
                // becomes "ticket.png.png".
                if (defaultOut == name) defaultOut = name + ".png";  // never over the input
            }
        }
        const TBytes png = preview::RenderEscPosPng(escpos, {columns});
        const std::string* out = options.Find("--out");
        const std::string target = out ? *out : defaultOut;
        // Input from standard input without --out has no default name, so the PNG goes to standard
        // output.
        if (target.empty() || target == "-") {
            if (std::fwrite(png.data(), 1, png.size(), stdout) != png.size() ||
                std::fflush(stdout) != 0) {
                return Fail("falha ao escrever na saída padrão");
            }
            return 0;
        }
        WriteFile(PathFromUtf8(target), png);
        std::fprintf(stderr, "Prévia gravada em %s\n", target.c_str());
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return 0;
}

}  // namespace ruvelo::cli
