#include <algorithm>

#include "cli/commands.h"

namespace ruvelo::cli {

const std::string* TOptions::Find(const std::string& name) const {
    for (auto it = Named.rbegin(); it != Named.rend(); ++it) {
        if (it->first == name) return &it->second;
    }
    return nullptr;
}

bool ParseOptions(const TArgs& args, const std::vector<std::string>& withValue,
                  const std::vector<std::string>& flags, TOptions& out, std::string& error) {
    auto contains = [](const std::vector<std::string>& list, const std::string& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            if (contains(flags, arg)) {
                out.Named.emplace_back(arg, "1");
            } else if (contains(withValue, arg)) {
                if (i + 1 >= args.size()) {
                    error = "opção " + arg + " requer um valor";
                    return false;
                }
                out.Named.emplace_back(arg, args[++i]);
            } else {
                error = "opção desconhecida: " + arg;
                return false;
            }
        } else {
            out.Positional.push_back(arg);
        }
    }
    return true;
}

}  // namespace ruvelo::cli
