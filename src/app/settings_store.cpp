/*
 * Reads and writes the token and URL keys of the settings INI file and supplies the URL choices,
 * the default token, a validity check and a masked token display. LoadSettings adds the section
 * with empty keys when it is missing, then feeds the values to TEnvironment and the view.
 * SaveSettings rewrites only those two keys and keeps every other line. Both write through
 * ReplaceFileAtomically.
 */
#include "app/settings_store.h"

#include <cstdlib>
#include <vector>

#include "app/ini_file.h"
#include "app/platform_files.h"
#include "core/environment.h"

#ifndef RUVELO_DEFAULT_TOKEN
// Each default can be replaced at build time by defining its macro.
#define RUVELO_DEFAULT_TOKEN "3f1c5e0b-7d2a-4c6e-9b8f-1e2d3c4b5a69"
#endif
#ifndef RUVELO_URL_PRODUCTION
#define RUVELO_URL_PRODUCTION "https://api.ruvelo.com.br"
#endif
#ifndef RUVELO_URL_DEVELOPMENT
#define RUVELO_URL_DEVELOPMENT "https://api-dev.ruvelo.com.br"
#endif
#ifndef RUVELO_URL_TEST
#define RUVELO_URL_TEST "https://api-test.ruvelo.com.br"
#endif

namespace ruvelo {
namespace {

TIniFile ReadIni(const std::string& path) {
    std::string text;
    // A missing file reads as an empty document, so Load creates it and Save writes a new one.
    // Other read failures raise ERuveloError.
    if (!ReadWholeFile(path, text)) return TIniFile();
    return TIniFile(text);
}

}  // namespace

const std::array<std::string, 3>& UrlChoices() {
    static const std::array<std::string, 3> choices{RUVELO_URL_PRODUCTION, RUVELO_URL_DEVELOPMENT,
                                                    RUVELO_URL_TEST};
    return choices;
}

std::string DefaultToken() {
    // The environment variable, when set, takes precedence over the built-in default.
    if (const char* configured = std::getenv("RUVELO_DEFAULT_TOKEN")) return configured;
    return RUVELO_DEFAULT_TOKEN;
}

void LoadSettings(const std::string& path, ISettingsView& view, const TLogProc& log) {
    TIniFile ini = ReadIni(path);
    // The added keys are empty, so they read back as "" and fail SettingsInvalid below. A failed
    // write raises out of LoadSettings.
    if (!ini.SectionExists(kSettingsSection)) {
        ini.WriteString(kSettingsSection, kTokenKey, "");
        ini.WriteString(kSettingsSection, kUrlKey, "");
        ReplaceFileAtomically(path, ini.Text());
    }
    TEnvironment& environment = TEnvironment::Instance();
    environment.SetUrl(ini.ReadString(kSettingsSection, kUrlKey));
    environment.SetToken(ini.ReadString(kSettingsSection, kTokenKey));

    view.SetTokenText(environment.Token());
    // IndexOfUrl yields -1 when the URL matches no choice.
    view.SelectUrl(IndexOfUrl(environment.Url()));

    // Invalid settings log and return before the default-token check.
    if (SettingsInvalid(environment.Token(), environment.Url())) {
        log("Url ou Token inválido");
        return;
    }
    if (environment.Token() == DefaultToken()) {
        log("TOKEN PADRÃO EM USO, CONFIGURAÇÃO NECESSÁRIA");
    }
}

void SaveSettings(const std::string& path, const std::string& token, const std::string& url) {
    TIniFile ini = ReadIni(path);
    ini.WriteString(kSettingsSection, kTokenKey, token);
    ini.WriteString(kSettingsSection, kUrlKey, url);
    ReplaceFileAtomically(path, ini.Text());
}

// ReadString has already trimmed the value, but nothing else is normalised, so a URL that differs
// by a trailing "/" returns -1.
int IndexOfUrl(const std::string& url) {
    const auto& choices = UrlChoices();
    for (size_t i = 0; i < choices.size(); ++i) {
        if (EqualsIgnoringAsciiCase(choices[i], url)) return static_cast<int>(i);
    }
    return -1;
}

// A value of blanks only counts as empty.
bool SettingsInvalid(const std::string& token, const std::string& url) {
    return TrimBlanks(url).empty() || TrimBlanks(token).empty();
}

// Bytes of the form 10xxxxxx are skipped, so starts holds the first byte of each code point.
// Example: "abcdefgh" has 8, giving 4 stars plus "efgh", that is "****efgh". With 4 or fewer every
// code point becomes a star: "abc" gives "***".
std::string MaskToken(const std::string& token) {
    // Split into code points so a multi-byte character is masked whole, never cut.
    std::vector<size_t> starts;
    for (size_t i = 0; i < token.size(); ++i) {
        if ((static_cast<unsigned char>(token[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    if (starts.size() <= 4) return std::string(starts.size(), '*');
    const size_t keepFrom = starts[starts.size() - 4];
    return std::string(starts.size() - 4, '*') + token.substr(keepFrom);
}

}  // namespace ruvelo
