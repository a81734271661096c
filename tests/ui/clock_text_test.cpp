#include <gtest/gtest.h>

#include "ui/clock_text.h"

namespace {

TEST(FormatClock, TwoDigitsAFieldInRangeAndTheSameFillRulesOutsideIt) {
    const struct {
        std::int32_t seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},       {5, "00:00:05"},       {61, "00:01:01"},      {3599, "00:59:59"},
        {3600, "01:00:00"},    {36005, "10:00:05"},   {359999, "99:59:59"},
        // Three hour digits: the minutes test (length 4) no longer matches.
        {360000, "100:0:00"},  {360061, "100:1:01"},
        // Remainders keep the sign of the dividend.
        {-1, "00:00:-1"},      {-60, "00:-1:00"},     {-61, "00:-1:-1"},     {-3600, "-1:00:00"},
        {-3661, "-1:-1:-1"},
        {INT32_MAX, "596523:14:7"}, {INT32_MIN, "-596523:-14:-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::FormatClock(c.seconds), c.text) << c.seconds;
}

}  // namespace
