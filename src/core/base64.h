// Base64 (standard alphabet) for documents and embedded pictures.
#pragma once

#include <string_view>

#include "core/errors.h"

namespace ruvelo {

// Decodes leniently and never fails: every character outside A-Z a-z 0-9 + / is skipped (the
// closing "=", line breaks, blanks); each four alphabet characters give three bytes, a final
// group of three gives two, of two gives one, and a single leftover character gives nothing.
TBytes DecodeBase64Lenient(std::string_view text);

// Decodes a document, refusing text that lost or gained characters on the way: after removing
// blanks and line breaks, any character outside the alphabet, "=" anywhere but at the end, more
// than two "=", padding that leaves a length not a multiple of 4, or a length of 4n+1 makes it
// return false (and leaves `out` empty). Missing padding alone is accepted.
bool DecodeBase64Strict(std::string_view text, TBytes& out);

// True for strict Base64 text: a length that is a multiple of 4, only alphabet characters, and at
// most two "=" at the very end. The empty text is not Base64.
bool IsBase64(std::string_view text);

}  // namespace ruvelo
