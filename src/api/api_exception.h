// The failure of an API operation that was not answered with status 200.
#pragma once

#include <string>

#include "core/errors.h"

namespace ruvelo {

class EApiException : public ERuveloError {
public:
    // Message "Http Code: <code> Msg: <text>"; the code is not kept apart.
    EApiException(int code, const std::string& text)
        : ERuveloError(Format("Http Code: %d Msg: %s", code, text.c_str())) {}
    const char* ClassName() const noexcept override { return "EApiException"; }
};

}  // namespace ruvelo
