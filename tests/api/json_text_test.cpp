// The quick road through the JSON reader must give what the reader alone gives: the same value
// for every text it accepts, and the same refusal, message included, for every text it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/json_text.h"
#include "api/print_queue.h"

namespace ruvelo {
namespace {

using nlohmann::json;

// "ok:" and the value, or "error:" and the reader's message.
std::string Outcome(const std::function<json()>& parse) {
    // Both sides go through this one function, so values compare as dumped text and refusals by
    // the exact message.
    try {
        return "ok:" + parse().dump();
    } catch (const json::exception& e) {
        return std::string("error:") + e.what();
    }
}

// Each text is read by the reader alone and by ParseJsonText. Their outcomes must match for every
// minimum length tried.
TEST(JsonTextTest, SameValueOrSameRefusalAsTheReaderAlone) {
    std::string deep;
    // 2000 nested arrays, each holding a string, test nesting depth together with string cutting.
    for (int i = 0; i < 2000; ++i) deep += "[\"level-string\",";
    deep += "\"innermost-string\"";
    for (int i = 0; i < 2000; ++i) deep += ']';
    // The refused cases put the error right beside a string that gets cut out. A wrong position
    // would then change the reader's message.
    const std::vector<std::string> texts = {
        R"({"a":"xxxxxxxx","b":["yyyyyyyy",1,{"c":"zzzzzzzzz"}],"d":"short"})",
        R"({"long-member-name":1, "long-member-name-2" :	"long value here"})",
        R"({"a":"first value","a":"second value"})",
        R"({"a":"with \"quotes\" inside","b":"back\\slash","c":"\\"})",
        "{\"a\":\"Balc\xC3\xA3o de atendimento\",\"b\":\"plain value\"}",
        R"({"a":"unterminated value)",
        R"({"a" "missing colon"})",
        R"({"only a member name"})",
        R"({"a":"value"  :  "colon after a value"})",
        R"([tru"glued to a literal"])",
        R"([12"glued to a number"])",
        "{\"a\":\"tab\there inside\"}",
        "{\"a\":\"delete \x7F is plain\"}",
        R"({"a":"\u0000 escaped nul","b":"another long value"})",
        R"("a top-level string")",
        R"({"a":"trailing text"} "after the value")",
        "{\"a\":\"stray \xFF byte inside\"}",
        "\xEF\xBB\xBF{\"a\":\"after a byte order mark\"}",
        R"({"a":"before a comment"} // comment)",
        R"({"a":"ends with a backslash\)",
        R"({"a":"x","b":"yyyyyyyyy","c":[],"d":{},"e":null,"f":true,"g":-1.5e3})",
        R"(["0","1","22","333","4444"])",
        deep,
    };
    for (const std::string& text : texts) {
        const std::string expected = Outcome([&] { return json::parse(text.begin(), text.end()); });
        // A length of 1 cuts out almost every string. A length of 64 leaves most of them to the
        // reader.
        for (std::size_t minLength : {1, 2, 8, 64}) {
            EXPECT_EQ(Outcome([&] { return ParseJsonText(text, minLength); }), expected)
                << text.substr(0, 80) << " (strings of " << minLength << " or more cut out)";
        }
    }
}

TEST(JsonTextTest, LongStringsReachTheRecordsAndTheirRefusalsUnchanged) {
    std::string queue = R"({"orders":[)";
    // 50 orders whose documents are 500 to 549 copies of one letter, A to Z cycling, so each
    // document can be checked exactly.
    for (int i = 0; i < 50; ++i) {
        if (i > 0) queue += ',';
        queue += R"({"id":)" + std::to_string(i) +
                 R"(,"documents":[{"printer":"Cozinha principal da loja","document":")" +
                 std::string(500 + i, static_cast<char>('A' + i % 26)) +
                 R"(","printing_group_id":"3"}]})";
    }
    queue += "]}";
    TPrintQueue records;
    records.LoadFromJson(queue);
    ASSERT_EQ(records.orders.Count(), 50);
    for (int i = 0; i < 50; ++i) {
        const TDocumentItem& document = records.orders.Items(i).documents.Items(0);
        EXPECT_EQ(document.document, std::string(500 + i, static_cast<char>('A' + i % 26)));
        EXPECT_EQ(document.printer, "Cozinha principal da loja");
        EXPECT_EQ(document.printing_group_id, 3);
    }

    // A long text where a number belongs is named in the refusal as it was sent.
    const std::string digits(70, '7');
    TPrintQueue refused;
    try {
        refused.LoadFromJson(R"({"orders":[{"id":")" + digits + R"("}]})");
        ADD_FAILURE() << "accepted";
    } catch (const EJsonError& e) {
        EXPECT_NE(std::string(e.what()).find(digits.substr(0, 50)), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace ruvelo
