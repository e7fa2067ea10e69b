// Mapping of JSON members onto the API records' fields, with the lenient conversions the platform
// relies on (numbers in strings, booleans as numbers, texts from numbers).
#include "api/json_data_class.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "api/json_text.h"
#include "api/new_order.h"
#include "api/print_queue.h"
#include "api/printing_configuration.h"

namespace ruvelo {

namespace {

using nlohmann::json;

// A short, printable rendering of an offending value for error messages.
std::string Preview(const json& value) {
    // The dump is compact (indent -1), and the replace handler swaps invalid UTF-8 inside strings
    // for U+FFFD, so building an error message never throws a second error.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    constexpr std::size_t kMax = 60;
    if (text.size() > kMax) {
        text.resize(kMax);
        text += "...";
    }
    return text;
}

// Always throws EJsonError naming the field, the kind of value expected and a preview of the value
// sent; being noreturn lets the switch defaults below end without a return.
[[noreturn]] void Refuse(const char* field, const char* expected, const json& value) {
    throw EJsonError(Format("Valor inválido para o campo \"%s\" (esperado %s): %s", field, expected,
                            Preview(value).c_str()));
}

// One leading '+' is dropped by hand because from_chars accepts '-' but not '+'; a second '+' or a
// lone "+" is refused. The whole text must be consumed, so " 5" and "5x" fail, and "2147483648"
// fails as out of range; `out` is written only on success, so "+42" gives 42.
bool ParseInt32(std::string_view text, int& out) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

bool RoundToInt32(double number, int& out) {
    // Half to even: the default rounding mode of nearbyint.
    const double rounded = std::nearbyint(number);
    // The negated form also refuses NaN, whose comparisons are all false; infinities fall outside
    // the range, and `out` is left untouched on failure.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    out = static_cast<int>(rounded);
    return true;
}

// An absent member leaves the field as it was; null, arrays and objects are refused, while
// numbers, booleans and digit strings are converted.
void ReadInt(const json& object, const char* name, int& field) {
    const auto it = object.find(name);
    if (it == object.end()) return;
    const json& value = *it;
    switch (value.type()) {
        // The reader stores non-negative integers as number_unsigned, so this branch mostly sees
        // negative values and needs both bounds.
        case json::value_t::number_integer: {
            const auto number = value.get<std::int64_t>();
            if (number < std::numeric_limits<std::int32_t>::min() ||
                number > std::numeric_limits<std::int32_t>::max()) {
                Refuse(name, "um inteiro de 32 bits", value);
            }
            field = static_cast<int>(number);
            return;
        }
        // Only the upper bound can be exceeded here, so 3000000000 is refused.
        case json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                Refuse(name, "um inteiro de 32 bits", value);
            }
            field = static_cast<int>(number);
            return;
        }
        case json::value_t::number_float:
            if (!RoundToInt32(value.get<double>(), field)) {
                Refuse(name, "um inteiro de 32 bits", value);
            }
            return;
        // true becomes 1 and false becomes 0.
        case json::value_t::boolean:
            field = value.get<bool>() ? 1 : 0;
            return;
        case json::value_t::string:
            // A string must be exact integer digits, so "12.0" is refused even though the number
            // 12.0 would be accepted.
            if (!ParseInt32(value.get_ref<const std::string&>(), field)) {
                Refuse(name, "um número inteiro", value);
            }
            return;
        default:
            Refuse(name, "um número inteiro", value);
    }
}

// Only ASCII A–Z are folded, so "TRUE" matches "true", while any other byte must be equal as it
// is.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

void ReadBool(const json& object, const char* name, bool& field) {
    const auto it = object.find(name);
    if (it == object.end()) return;
    const json& value = *it;
    switch (value.type()) {
        case json::value_t::boolean:
            field = value.get<bool>();
            return;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            // Any number that is not zero is true, whatever its JSON type, since each is read as a
            // double.
            field = value.get<double>() != 0.0;
            return;
        // "true" and "false" are matched in any case; any other string must be a complete finite
        // number, so "0.0" gives false and "1e3" gives true, while "", "+", "yes", "nan" and "inf"
        // are refused.
        case json::value_t::string: {
            const std::string& text = value.get_ref<const std::string&>();
            if (EqualsNoCase(text, "true")) {
                field = true;
                return;
            }
            if (EqualsNoCase(text, "false")) {
                field = false;
                return;
            }
            std::string_view digits = text;
            // from_chars for double also rejects '+', so one is dropped here, as ParseInt32 does.
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            double number = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // isfinite is needed because from_chars accepts "nan" and "inf" spellings.
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
                !std::isfinite(number)) {
                Refuse(name, "true, false ou um número", value);
            }
            field = number != 0.0;
            return;
        }
        default:
            Refuse(name, "um valor lógico", value);
    }
}

// Numbers keep their JSON spelling through dump, so 7 becomes "7"; booleans become "true" or
// "false"; null, arrays and objects are refused.
void ReadText(const json& object, const char* name, std::string& field) {
    const auto it = object.find(name);
    if (it == object.end()) return;
    const json& value = *it;
    switch (value.type()) {
        case json::value_t::string:
            field = value.get<std::string>();
            return;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            field = value.dump();
            return;
        case json::value_t::boolean:
            field = value.get<bool>() ? "true" : "false";
            return;
        default:
            Refuse(name, "um texto", value);
    }
}

// A collection member: an array, or an object whose "Items" member is one. Each element must be
// an object; the collection is emptied before it is filled.
template <typename T, typename FillItem>
void ReadCollection(const json& object, const char* name, TGenericCollection<T>& field,
                    FillItem fillItem) {
    const auto it = object.find(name);
    if (it == object.end()) return;
    const json* array = &*it;
    // Only the "Items" member of an object form is looked at; its other members are ignored.
    if (array->is_object()) {
        const auto items = array->find("Items");
        if (items == array->end() || !items->is_array()) {
            Refuse(name, "uma lista ou um objeto com a lista \"Items\"", *array);
        }
        array = &*items;
    } else if (!array->is_array()) {
        Refuse(name, "uma lista", *array);
    }
    // Clearing comes after the shape checks, so a member of the wrong shape keeps the old items; a
    // non-object element refused in the loop leaves the elements read before it.
    field.Clear();
    for (const json& element : *array) {
        if (!element.is_object()) Refuse(name, "uma lista de objetos", element);
        // Each element fills the item just added, so items keep the order of the array.
        fillItem(field.Add(), element);
    }
}

// Each Read call is independent and skips absent members, so the order of the calls only decides
// which refusal is reported first.
void FillNewOrder(TNewOrder& item, const json& object) {
    ReadInt(object, "id", item.id);
    ReadInt(object, "service_type_id", item.service_type_id);
}

void FillPrintingConfiguration(TPrintingConfiguration& item, const json& object) {
    ReadBool(object, "printing_service_enabled", item.printing_service_enabled);
    ReadBool(object, "indoor_auto_accept", item.indoor_auto_accept);
    ReadBool(object, "indoor_play_sound", item.indoor_play_sound);
    ReadInt(object, "indoor_num_copies", item.indoor_num_copies);
    ReadBool(object, "delivery_auto_accept", item.delivery_auto_accept);
    ReadBool(object, "delivery_play_sound", item.delivery_play_sound);
    ReadInt(object, "delivery_num_copies", item.delivery_num_copies);
}

void FillPrintingGroup(TPrintingGroupItem& item, const json& object) {
    ReadInt(object, "id", item.id);
    ReadText(object, "name", item.name);
    ReadText(object, "printer_path", item.printer_path);
    ReadInt(object, "columns", item.columns);
    // The member "template" lands in template_ because template is a C++ keyword.
    ReadText(object, "template", item.template_);
    ReadBool(object, "default", item.default_);
}

void FillDocument(TDocumentItem& item, const json& object) {
    ReadText(object, "printer", item.printer);
    ReadText(object, "document", item.document);
    ReadInt(object, "printing_group_id", item.printing_group_id);
}

void FillOrderItem(TOrderItem& item, const json& object) {
    ReadInt(object, "id", item.id);
    ReadInt(object, "service_type_id", item.service_type_id);
    // The nested "documents" member follows the same collection rules, including the
    // object-with-"Items" form.
    ReadCollection(object, "documents", item.documents, FillDocument);
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    // The caller must pass i < text.size(); later bytes are read only after the length check
    // below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are excluded because they could only encode ASCII in an overlong form.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // E0 with a second byte below A0 would be overlong; ED above 9F would encode the
        // surrogates U+D800–U+DFFF.
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        // F0 below 90 would be overlong; F4 above 8F would pass U+10FFFF. Lead bytes F5–FF and
        // 80–BF return 0.
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, as do later bytes outside
    // 80–BF.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// A stray byte that is not UTF-8 (a name typed in another code page, say) must not make the whole
// answer unreadable and hold every order back: it becomes U+FFFD and the rest is read as sent.
std::string RepairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Example: E2 82 at the end gives 0 at the first byte (three bytes needed), then 0 at 82,
        // which cannot lead, so two U+FFFD are written.
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// An empty text counts as valid.
bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace

void TJsonDataClass::LoadFromJson(std::string_view text) {
    // find_first_not_of returns npos for an empty text too, so both cases return before any
    // parsing.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    json root;
    try {
        try {
            root = ParseJsonText(text);
        } catch (const json::exception&) {
            // The reader refuses ill-formed UTF-8 in strings and any byte above 0x7F outside
            // them, so a text it accepts needs no repair; only a refused one may, and the repaired
            // text then decides, with its own error if it still fails. Checking first would cost a
            // second pass over every large, well-formed answer.
            if (IsValidUtf8(text)) throw;
            const std::string repaired = RepairUtf8(text);
            // A failure of the repaired text escapes to the outer catch with the repaired text's
            // error.
            root = ParseJsonText(repaired);
        }
    } catch (const json::exception& e) {
        // Every reader refusal leaves as EJsonError carrying the reader's message.
        throw EJsonError(Format("JSON inválido: %s", e.what()));
    }
    // Arrays, numbers, strings and null at the top level are refused before any field is touched.
    if (!root.is_object()) {
        throw EJsonError(
            Format("JSON inválido: esperado um objeto, recebido %s", root.type_name()));
    }
    // Refusals from the Read functions propagate from here, after the fields read before them have
    // changed.
    FillFromJson(root);
}

void TNewOrders::FillFromJson(const json& object) {
    ReadCollection(object, "orders", orders, FillNewOrder);
}

void TClientConfiguration::FillFromJson(const json& object) {
    const auto it = object.find("printing_configuration");
    // Unlike other members, a non-object value here is ignored silently, leaving the configuration
    // as it was.
    if (it != object.end() && it->is_object()) {
        FillPrintingConfiguration(printing_configuration, *it);
    }
    ReadCollection(object, "printing_groups", printing_groups, FillPrintingGroup);
}

// A linear search where the first group with the id wins when ids repeat; `group` is overwritten
// only on success.
bool TClientConfiguration::FindPrintingGroup(int id, TPrintingGroupItem& group) const {
    for (const TPrintingGroupItem& item : printing_groups) {
        if (item.id == id) {
            group = item;
            return true;
        }
    }
    return false;
}

void TPrintQueue::FillFromJson(const json& object) {
    ReadCollection(object, "orders", orders, FillOrderItem);
}

}  // namespace ruvelo
