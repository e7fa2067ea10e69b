// The settings store: loads and saves the client token and the API base URL between the settings
// file and the process-wide TEnvironment, and decides whether they are usable.
#pragma once

#include <array>
#include <string>

#include "core/log.h"

namespace ruvelo {

// The settings file's name, section and keys.
inline constexpr char kSettingsFileName[] = "ruvelo.ini";
inline constexpr char kSettingsSection[] = "client";
inline constexpr char kTokenKey[] = "token";
inline constexpr char kUrlKey[] = "url";

// The API base URLs offered as choices, in this order: production, development, test. Deployment
// values set at build time (scheme and host, no path).
const std::array<std::string, 3>& UrlChoices();

// The token shipped with the service. Loading it only warns; the service never writes it. The
// build sets it (RUVELO_DEFAULT_TOKEN); the environment variable of the same name overrides it.
std::string DefaultToken();

// The two window operations the load uses.
class ISettingsView {
public:
    virtual ~ISettingsView() = default;
    virtual void SetTokenText(const std::string& token) = 0;
    // Position in UrlChoices(); -1 clears the selection.
    virtual void SelectUrl(int index) = 0;
};

// Loads the file at `path` into TEnvironment (creating the file, or its "client" section, with
// empty "token" and "url" when missing), shows the values in `view` and logs "Url ou Token
// inválido" or the default-token warning. Raises ERuveloError when the file cannot be read or
// written; TEnvironment keeps its values when reading failed.
void LoadSettings(const std::string& path, ISettingsView& view, const TLogProc& log);

// Writes "token" and "url" of section "client" in one atomic replacement of the file, keeping
// everything else in it. Nothing is validated. Raises ERuveloError when the file cannot be read or
// written (a value holding a line break included); the file is then unchanged.
void SaveSettings(const std::string& path, const std::string& token, const std::string& url);

// Position of the URL choice equal to `url` (ASCII letters without regard to case), or -1.
int IndexOfUrl(const std::string& url);

// True when either value is empty once blanks are trimmed.
bool SettingsInvalid(const std::string& token, const std::string& url);

// Every character of the token but its last four replaced by "*"; four characters or fewer become
// as many asterisks. Characters are UTF-8 code points.
std::string MaskToken(const std::string& token);

}  // namespace ruvelo
