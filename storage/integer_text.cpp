/*
 * Converts text to a signed 32-bit number. TryStrToInt skips leading spaces, picks the base from
 * the prefix and hands the rest to ParseHex or ParseDecimal. Both give up at the first character
 * that is no digit, and StrToInt turns that empty result into an exception.
 */
#include "storage/integer_text.h"

#include <string>

namespace storage {

namespace {

constexpr int kMaxHexDigits = 8;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty() || digits.size() > kMaxHexDigits) return std::nullopt;
    std::uint32_t pattern = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        // Each digit moves the earlier ones up four bits: "1F" goes from 1 to 31. At most eight
        // digits come here, so no bit is shifted out.
        pattern = pattern << 4 | static_cast<std::uint32_t>(digit);
    }
    // Eight F digits are -1: the bits are the number.
    return static_cast<std::int32_t>(pattern);
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // One beyond the largest magnitude, 2147483648, fits the negative side.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Checked at every digit, so a long text is refused before the 64-bit magnitude can
        // overflow.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    // A prefix counts only without a sign before it: "-$10" goes to ParseDecimal, which refuses
    // the "$".
    if (text.front() == '$' || text.front() == 'x' || text.front() == 'X') return ParseHex(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseHex(text.substr(2));
    return ParseDecimal(text);
}

std::int32_t StrToInt(std::string_view text) {
    if (const auto value = TryStrToInt(text)) return *value;
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace storage
