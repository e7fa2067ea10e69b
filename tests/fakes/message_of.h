// The class and message of the exception a call raises, for one-line assertions on failures.
#pragma once

#include <string>

#include "core/errors.h"

namespace ruvelo::testing {

template <typename F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const ERuveloError& e) {
        return std::string(e.ClassName()) + ": " + e.what();
    }
    return "no exception";
}

}  // namespace ruvelo::testing
