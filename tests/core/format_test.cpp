/*
 * Checks that Format fills %s and %d placeholders, passes UTF-8 text through and handles empty and
 * 5000-character arguments, and that a thrown exception reports its message and class name.
 */
#include <gtest/gtest.h>

#include "core/errors.h"

namespace ruvelo {
namespace {

TEST(FormatTest, FillsPlaceholdersAndKeepsUtf8) {
    EXPECT_EQ(Format("Porta %s não definida (%d)", "COM9", 3), "Porta COM9 não definida (3)");
    EXPECT_EQ(Format("%s", ""), "");
    const std::string longText(5000, 'x');
    // 5000 x's plus the two brackets.
    EXPECT_EQ(Format("[%s]", longText.c_str()).size(), 5002u);
}

TEST(FormatTest, ExceptionsCarryMessageAndClassName) {
    try {
        throw EPosPrinterException("Não está Ativo");
    } catch (const ERuveloError& e) {
        EXPECT_STREQ(e.what(), "Não está Ativo");
        EXPECT_STREQ(e.ClassName(), "EPosPrinterException");
    }
}

}  // namespace
}  // namespace ruvelo
