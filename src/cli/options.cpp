// The command-line conventions every subcommand shares: option syntax, usage errors, help.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "core/paths.h"

namespace ruvelo::cli {
namespace {

bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Scans from the end, so the last occurrence wins: "--port A --port B" gives B. Flags are stored
// as "1", so a non-null result is how a flag is tested.
const std::string* TOptions::Find(const std::string& name) const {
    for (auto it = Named.rbegin(); it != Named.rend(); ++it) {
        if (it->first == name) return &it->second;
    }
    return nullptr;
}

// Appends to out without clearing it, and stops at the first error, leaving whatever had already
// been collected in out.
bool ParseOptions(const TArgs& args, const std::vector<std::string>& withValue,
                  const std::vector<std::string>& flags, TOptions& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything after "--" is positional, even "-h" or "--port".
        if (arg == "--") {
            out.Positional.insert(out.Positional.end(), args.begin() + static_cast<long>(i) + 1,
                                  args.end());
            return true;
        }
        // A lone "-" and any word not starting with '-' are positional.
        if (arg.size() < 2 || arg[0] != '-') {
            out.Positional.push_back(arg);  // "-" is standard input, a positional argument
            continue;
        }
        const size_t equals = arg.find('=');
        // Only "--" options are split at '='. A short form such as "-x=1" keeps the whole word as
        // its name, so it matches nothing unless listed that way.
        const std::string name = arg.compare(0, 2, "--") == 0 ? arg.substr(0, equals) : arg;
        if (Contains(flags, name)) {
            // "--json=1" is rejected, while "--json" alone stores "1".
            if (equals != std::string::npos && name.size() != arg.size()) {
                error = "a opção " + name + " não aceita valor";
                return false;
            }
            out.Named.emplace_back(name, "1");
        } else if (Contains(withValue, name)) {
            if (equals != std::string::npos && name.size() != arg.size()) {
                out.Named.emplace_back(name, arg.substr(equals + 1));
            } else if (i + 1 < args.size()) {
                out.Named.emplace_back(name, args[++i]);
            } else {
                error = "a opção " + name + " requer um valor";
                return false;
            }
        } else {
            // Any option not listed in withValue or flags is an error, including one that merely
            // looks like an option, such as "-5".
            error = "opção desconhecida: " + name;
            return false;
        }
    }
    return true;
}

// Stops at "--", so "x -- -h" passes "-h" as an argument instead of asking for help.
bool AsksForHelp(const TArgs& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "-h" || arg == "--help") return true;
    }
    return false;
}

// A path that cannot be resolved falls back to exact string equality. The same error_code is
// reused, and the non-throwing overload clears it on success, so the second check sees only the
// second call's result.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    const auto canonicalA = std::filesystem::weakly_canonical(PathFromUtf8(a), error);
    if (error) return a == b;
    const auto canonicalB = std::filesystem::weakly_canonical(PathFromUtf8(b), error);
    if (error) return a == b;
    return canonicalA == canonicalB;
}

// Exact, case-sensitive match. Rows with Built false are returned too.
const TCommandInfo* FindCommand(const std::string& name) {
    for (const TCommandInfo& command : Commands()) {
        if (name == command.Name) return &command;
    }
    return nullptr;
}

// The usage and the hint follow only when name is a row of the table.
int UsageError(const std::string& name, const std::string& message) {
    std::fprintf(stderr, "ruvelo-print %s: %s\n", name.c_str(), message.c_str());
    if (const TCommandInfo* command = FindCommand(name)) {
        std::fprintf(stderr, "uso: ruvelo-print %s%s%s\n", command->Name,
                     *command->Usage ? " " : "", command->Usage);
        std::fprintf(stderr, "(ruvelo-print %s --help mostra as opções)\n", command->Name);
    }
    return kExitUsage;
}

int Failure(const std::string& name, const std::string& message) {
    std::fprintf(stderr, "ruvelo-print %s: %s\n", name.c_str(), message.c_str());
    return kExitFailure;
}

}  // namespace ruvelo::cli
