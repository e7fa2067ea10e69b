// Filling the API records from JSON: conversions, collections, defaults and refusals.
#include <gtest/gtest.h>

#include <string>

#include "api/new_order.h"
#include "api/print_queue.h"
#include "api/printing_configuration.h"

namespace ruvelo {
namespace {

// One integer JSON literal and the int the id field must hold after loading.
struct TIntCase {
    const char* json;
    int expected;
};

// Numbers round half to even (2.5 to 2, 3.5 to 4, -2.5 to -2), true and false become 1 and 0, and
// quoted decimal strings take a sign. Both int32 limits must still load.
TEST(JsonMappingTest, IntegerFieldsConvertNumbersBooleansAndDecimalStrings) {
    const TIntCase cases[] = {
        {"7", 7},
        {"-3", -3},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"2.4999", 2},
        {"1e2", 100},
        {"true", 1},
        {"false", 0},
        {"\"12\"", 12},
        {"\"-12\"", -12},
        {"\"+5\"", 5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        TNewOrders orders;
        // Each case is spliced into one order's id, so one array element must always come out.
        orders.LoadFromJson(std::string(R"({"orders":[{"id":)") + c.json + "}]}");
        ASSERT_EQ(orders.orders.Count(), 1) << c.json;
        EXPECT_EQ(orders.orders.Items(0).id, c.expected) << c.json;
    }
}

// Every refusal is an EJsonError whose message shows the offending value. A 1e300 is shown as the
// reader writes it back, "1e+300". Empty, space-padded and out-of-range ids are refused. So are
// null, scalar and malformed orders collections.
TEST(JsonMappingTest, RefusalsNameTheOffendingValue) {
    struct TCase {
        const char* json;
        const char* shownInMessage;
    };
    const TCase cases[] = {
        {R"({"orders":[{"id":"12a"}]})", "\"12a\""},
        {R"({"orders":[{"id":""}]})", "\"\""},
        {R"({"orders":[{"id":" 12"}]})", "\" 12\""},
        {R"({"orders":[{"id":null}]})", "null"},
        {R"({"orders":[{"id":[1]}]})", "[1]"},
        {R"({"orders":[{"id":{"a":1}}]})", "{\"a\":1}"},
        {R"({"orders":[{"id":2147483648}]})", "2147483648"},
        {R"({"orders":[{"id":-2147483649}]})", "-2147483649"},
        {R"({"orders":[{"id":1e300}]})", "1e+300"},
        {R"({"orders":null})", "null"},
        {R"({"orders":"x"})", "\"x\""},
        {R"({"orders":3})", "3"},
        {R"({"orders":{"items":[]}})", "{\"items\":[]}"},
        {R"({"orders":{"Items":5}})", "{\"Items\":5}"},
        {R"({"orders":[5]})", "5"},
    };
    for (const auto& c : cases) {
        TNewOrders orders;
        try {
            orders.LoadFromJson(c.json);
            // Reaching this line means the bad text was loaded without an exception.
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const EJsonError& e) {
            EXPECT_NE(std::string(e.what()).find(c.shownInMessage), std::string::npos)
                << c.json << " -> " << e.what();
        }
    }
}

// Cut-off text, a top level that is not an object, text after the value and a bare invalid byte
// all fail with EJsonError.
TEST(JsonMappingTest, MalformedOrNonObjectTopLevelIsRefused) {
    const char* cases[] = {"{",    "{\"orders\":[}", "nul", "[{\"orders\":[]}]",
                           "[]",   "\"x\"",          "12",  "true",
                           "null", "{} x",           "\xff"};
    for (const char* text : cases) {
        TNewOrders orders;
        EXPECT_THROW(orders.LoadFromJson(text), EJsonError) << text;
    }
}

// An empty or whitespace-only body is not an error: every field and collection keeps its default.
TEST(JsonMappingTest, EmptyOrBlankBodyKeepsDefaults) {
    for (const char* text : {"", " \r\n\t "}) {
        TClientConfiguration config;
        config.LoadFromJson(text);
        EXPECT_FALSE(config.printing_configuration.printing_service_enabled);
        EXPECT_EQ(config.printing_configuration.indoor_num_copies, 0);
        EXPECT_EQ(config.printing_groups.Count(), 0);
        TPrintQueue queue;
        queue.LoadFromJson(text);
        EXPECT_EQ(queue.orders.Count(), 0);
    }
}

// Booleans accept numbers (0.5 is true), "TRUE" and "0"; integers accept "2", 42.0 and true.
// Strings accept numbers and false as text. Unknown members, and members named with other letter
// case, are ignored.
TEST(JsonMappingTest, ConfigurationFillsEveryField) {
    TClientConfiguration config;
    config.LoadFromJson(R"({
        "printing_configuration": {
            "printing_service_enabled": true, "indoor_auto_accept": 1, "indoor_play_sound": "TRUE",
            "indoor_num_copies": "2", "delivery_auto_accept": "0", "delivery_play_sound": 0.5,
            "delivery_num_copies": 3, "extra": [1, 2]
        },
        "printing_groups": [
            {"id": 4, "name": "Cozinha", "printer_path": "RAW:Cozinha \u00e9", "columns": true,
             "template": 12, "default": "false", "ID": 99},
            {"id": "5", "name": false, "printer_path": "COM1:9600,8,N,1", "columns": 42.0,
             "default": "1"}
        ],
        "unknown": null
    })");
    const TPrintingConfiguration& pc = config.printing_configuration;
    EXPECT_TRUE(pc.printing_service_enabled);
    EXPECT_TRUE(pc.indoor_auto_accept);
    EXPECT_TRUE(pc.indoor_play_sound);
    EXPECT_EQ(pc.indoor_num_copies, 2);
    EXPECT_FALSE(pc.delivery_auto_accept);
    EXPECT_TRUE(pc.delivery_play_sound);
    EXPECT_EQ(pc.delivery_num_copies, 3);

    ASSERT_EQ(config.printing_groups.Count(), 2);
    const TPrintingGroupItem& first = config.printing_groups.Items(0);
    EXPECT_EQ(first.id, 4);
    EXPECT_EQ(first.name, "Cozinha");
    EXPECT_EQ(first.printer_path, "RAW:Cozinha \xc3\xa9");
    EXPECT_EQ(first.columns, 1);
    EXPECT_EQ(first.template_, "12");
    EXPECT_FALSE(first.default_);
    const TPrintingGroupItem& second = config.printing_groups.Items(1);
    EXPECT_EQ(second.id, 5);
    EXPECT_EQ(second.name, "false");
    EXPECT_EQ(second.columns, 42);
    EXPECT_TRUE(second.default_);
}

// A boolean string must be a known word or a number; "1x", "nan" and an empty string are refused,
// as are null and an array.
TEST(JsonMappingTest, BooleanStringThatIsNeitherWordNorNumberIsRefused) {
    for (const char* value : {R"("yes")", R"("")", R"("1x")", R"("nan")", R"(null)", R"([])"}) {
        TClientConfiguration config;
        EXPECT_THROW(config.LoadFromJson(std::string(R"({"printing_configuration":)"
                                                     R"({"indoor_auto_accept":)") +
                                         value + "}}"),
                     EJsonError)
            << value;
    }
}

// A printing_configuration that is null or not an object keeps the defaults. A null orders
// collection, by contrast, is refused.
TEST(JsonMappingTest, NullOrNonObjectConfigurationKeepsDefaults) {
    for (const char* value : {"null", "[]", "1", "\"x\""}) {
        TClientConfiguration config;
        config.LoadFromJson(std::string(R"({"printing_configuration":)") + value +
                            R"(,"printing_groups":[]})");
        EXPECT_FALSE(config.printing_configuration.printing_service_enabled) << value;
    }
}

TEST(JsonMappingTest, NamesMatchWithLetterCase) {
    TNewOrders orders;
    // Name matching is exact, so "ID" and "Service_Type_Id" fill nothing, and "Orders" is not
    // checked at all.
    orders.LoadFromJson(R"({"orders":[{"ID":5,"Service_Type_Id":1}],"Orders":7})");
    ASSERT_EQ(orders.orders.Count(), 1);
    EXPECT_EQ(orders.orders.Items(0).id, 0);
    EXPECT_EQ(orders.orders.Items(0).service_type_id, 0);
}

TEST(JsonMappingTest, PrintQueueWithDocumentsAndItemsObjectForm) {
    TPrintQueue queue;
    // The collection also comes as an object with an "Items" array. printing_group_id takes the
    // string "4", and missing documents load as empty.
    queue.LoadFromJson(R"({"orders":{"Items":[
        {"id":42,"service_type_id":1,"documents":[
            {"printer":"p","document":"PGNlPg==","printing_group_id":3},
            {"document":"eA==","printing_group_id":"4"}]},
        {"id":43,"service_type_id":2}]}})");
    ASSERT_EQ(queue.orders.Count(), 2);
    const TOrderItem& order = queue.orders.Items(0);
    EXPECT_EQ(order.id, 42);
    ASSERT_EQ(order.documents.Count(), 2);
    EXPECT_EQ(order.documents.Items(0).printer, "p");
    EXPECT_EQ(order.documents.Items(0).document, "PGNlPg==");
    EXPECT_EQ(order.documents.Items(1).printing_group_id, 4);
    EXPECT_EQ(queue.orders.Items(1).documents.Count(), 0);

    TPrintQueue bad;
    // Unlike a missing documents member, an explicit null is refused.
    EXPECT_THROW(bad.LoadFromJson(R"({"orders":[{"id":1,"documents":null}]})"), EJsonError);
}

TEST(JsonMappingTest, SecondLoadReplacesCollections) {
    TNewOrders orders;
    orders.LoadFromJson(R"({"orders":[{"id":1},{"id":2}]})");
    // The second load replaces the first one's two orders instead of appending to them.
    orders.LoadFromJson(R"({"orders":[{"id":3}]})");
    ASSERT_EQ(orders.orders.Count(), 1);
    EXPECT_EQ(orders.orders.Items(0).id, 3);
}

TEST(JsonMappingTest, FindPrintingGroupTakesTheFirstMatch) {
    TClientConfiguration config;
    config.LoadFromJson(R"({"printing_groups":[{"id":1,"name":"a"},{"id":2,"name":"b"},
                                               {"id":2,"name":"c"}]})");
    TPrintingGroupItem group;
    // Groups with duplicate ids resolve to the first in document order.
    ASSERT_TRUE(config.FindPrintingGroup(2, group));
    EXPECT_EQ(group.name, "b");
    group.name = "untouched";
    // A failed lookup leaves the output group as it was.
    EXPECT_FALSE(config.FindPrintingGroup(9, group));
    EXPECT_EQ(group.name, "untouched");
}

TEST(JsonMappingTest, ItemIndexOutsideTheCollectionThrows) {
    TNewOrders orders;
    orders.LoadFromJson(R"({"orders":[{"id":1}]})");
    // Out-of-range indexes, negative included, raise ERuveloError rather than a JSON error.
    EXPECT_THROW(orders.orders.Items(1), ERuveloError);
    EXPECT_THROW(orders.orders.Items(-1), ERuveloError);
}

}  // namespace
}  // namespace ruvelo

namespace ruvelo {
namespace {

TEST(JsonMappingTest, StrayNonUtf8BytesInTextsDoNotHoldTheQueueBack) {
    // "Balcão" written in Windows-1252 (E3) and a truncated sequence (C3 at the end of a text).
    TPrintQueue queue;
    // The whole order must still load. Each bad byte becomes U+FFFD (EF BF BD) in the text, and
    // the rest of the text and the other fields stay as they were.
    queue.LoadFromJson(
        "{\"orders\":[{\"id\":42,\"service_type_id\":1,\"documents\":[{\"printer\":\"Balc\xE3o\","
        "\"document\":\"QQ==\",\"printing_group_id\":3},{\"printer\":\"x\xC3\",\"document\":\"Qg=="
        "\","
        "\"printing_group_id\":4}]}]}");
    ASSERT_EQ(queue.orders.Count(), 1);
    const TOrderItem& order = queue.orders.Items(0);
    EXPECT_EQ(order.id, 42);
    ASSERT_EQ(order.documents.Count(), 2);
    EXPECT_EQ(order.documents.Items(0).printer, "Balc\xEF\xBF\xBDo");
    EXPECT_EQ(order.documents.Items(0).document, "QQ==");
    EXPECT_EQ(order.documents.Items(1).printer, "x\xEF\xBF\xBD");
    EXPECT_EQ(order.documents.Items(1).printing_group_id, 4);
}

}  // namespace
}  // namespace ruvelo
