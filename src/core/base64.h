// Base64 (standard alphabet) for documents and embedded pictures.
#pragma once

#include <string_view>

#include "core/errors.h"

namespace ruvelo {

// Decodes leniently and never fails: every character outside A-Z a-z 0-9 + / is skipped (the
// closing "=", line breaks, blanks); each four alphabet characters give three bytes, a final
// group of three gives two, of two gives one, and a single leftover character gives nothing.
TBytes DecodeBase64Lenient(std::string_view text);

// True for strict Base64 text: a length that is a multiple of 4, only alphabet characters, and at
// most two "=" at the very end. The empty text is not Base64.
bool IsBase64(std::string_view text);

}  // namespace ruvelo
