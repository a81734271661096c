/*
 * Checks the conversion of text to a signed 32-bit integer against tables of texts and expected
 * results. One parameterized test runs TryStrToInt over a decimal, a hexadecimal and a spacing
 * table, where an empty optional means that the text must be refused. A separate test covers
 * StrToInt, which throws instead, and the exact wording of its message.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "storage/integer_text.h"

namespace {

using storage::StrToInt;
using storage::TryStrToInt;

struct IntegerCase {
    // Held as std::string so that a row can carry a NUL byte inside its text.
    std::string text;
    std::optional<std::int32_t> value;  // nothing: not integer text
};

// GoogleTest calls this to name the row in a failure; the quotes make leading and trailing spaces
// visible.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class IntegerTextTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTextTest, ConvertsExactlyTheIntegerText) {
    // Compares whole optionals, so a refused text cannot be mistaken for a text whose value is 0.
    EXPECT_EQ(TryStrToInt(GetParam().text), GetParam().value);
}

// Leading zeros neither mean octal nor count against a length limit. One past either end of the
// range, such as 2147483648, is refused and not wrapped.
INSTANTIATE_TEST_SUITE_P(Decimal, IntegerTextTest, ::testing::Values(
    IntegerCase{"0", 0}, IntegerCase{"00", 0}, IntegerCase{"07", 7}, IntegerCase{"-0", 0},
    IntegerCase{"+12", 12}, IntegerCase{"-12", -12}, IntegerCase{"000000000012", 12},
    IntegerCase{"2147483647", 2147483647}, IntegerCase{"+2147483647", 2147483647},
    IntegerCase{"-2147483648", INT32_MIN},
    IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483649", std::nullopt},
    IntegerCase{"99999999999999999999", std::nullopt},
    IntegerCase{"+", std::nullopt}, IntegerCase{"-", std::nullopt}, IntegerCase{"+-1", std::nullopt},
    IntegerCase{"1-", std::nullopt}, IntegerCase{"1a", std::nullopt}, IntegerCase{"1.0", std::nullopt}));

// Up to eight digits are taken as a bit pattern, so $FFFFFFFF is -1. A ninth digit is refused even
// when the value would fit, as in $000000001, and so is a sign on either side of the prefix.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, IntegerTextTest, ::testing::Values(
    IntegerCase{"$A", 10}, IntegerCase{"$a", 10}, IntegerCase{"x1F", 31}, IntegerCase{"X1f", 31},
    IntegerCase{"0x1F", 31}, IntegerCase{"0X7fffffff", 2147483647}, IntegerCase{"$80000000", INT32_MIN},
    IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"$00000000", 0},
    IntegerCase{"$1FFFFFFFF", std::nullopt}, IntegerCase{"$000000001", std::nullopt},
    IntegerCase{"$", std::nullopt}, IntegerCase{"x", std::nullopt}, IntegerCase{"0x", std::nullopt},
    IntegerCase{"$G", std::nullopt}, IntegerCase{"0x-1", std::nullopt}, IntegerCase{"$$1", std::nullopt},
    IntegerCase{"-$1", std::nullopt}, IntegerCase{"+x1", std::nullopt}, IntegerCase{"-0x1", std::nullopt},
    IntegerCase{"00x1", std::nullopt}, IntegerCase{"1F", std::nullopt}));

// Only blanks in front are skipped, not tabs or line feeds. The last row needs its explicit length
// 2: without it the string would end at the NUL and become the valid text "1".
INSTANTIATE_TEST_SUITE_P(Spaces, IntegerTextTest, ::testing::Values(
    IntegerCase{" 12", 12}, IntegerCase{"   -7", -7}, IntegerCase{"  $F", 15}, IntegerCase{" 0x10", 16},
    IntegerCase{"12 ", std::nullopt}, IntegerCase{"1 2", std::nullopt}, IntegerCase{"- 1", std::nullopt},
    IntegerCase{"$ 1", std::nullopt}, IntegerCase{"\t1", std::nullopt}, IntegerCase{"\n1", std::nullopt},
    IntegerCase{"", std::nullopt}, IntegerCase{"   ", std::nullopt},
    IntegerCase{std::string("1\0", 2), std::nullopt}));

TEST(StrToInt, GivesTheValueOrThrowsTheMessageOfTheErrorBox) {
    EXPECT_EQ(StrToInt("05"), 5);
    for (const std::string text : {"A5", ""}) {
        try {
            StrToInt(text);
            // Without this a call that returns normally would pass unnoticed.
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const storage::ConvertError& error) {
            EXPECT_EQ(error.what(), "'" + text + "' is not a valid integer value");
        }
    }
}

}  // namespace
