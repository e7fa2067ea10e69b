// Base of the API response records: fills a record from a JSON text by member name.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/errors.h"

namespace ruvelo {

// Raised for every refusal of the JSON reading: malformed text, a top-level value that is not an
// object, a value that does not convert to its field's type. The message names the value.
class EJsonError : public ERuveloError {
public:
    using ERuveloError::ERuveloError;
    const char* ClassName() const noexcept override { return "EJsonError"; }
};

class TJsonDataClass {
public:
    virtual ~TJsonDataClass() = default;

    // Fills the record from a UTF-8 JSON text. An empty or all-blank text changes nothing.
    // Members are matched to fields by exact name; unknown members are ignored; a field without
    // a member keeps its value. Throws EJsonError; the record may then be partly filled.
    void LoadFromJson(std::string_view text);

protected:
    TJsonDataClass() = default;
    TJsonDataClass(const TJsonDataClass&) = default;
    TJsonDataClass& operator=(const TJsonDataClass&) = default;

    // Called with the top-level JSON object.
    virtual void FillFromJson(const nlohmann::json& object) = 0;
};

}  // namespace ruvelo
