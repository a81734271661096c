// An integer-text reader written apart from storage/integer_text.cpp, from
// the grammar alone, for the fuzz targets to hold the real one against:
// spaces, then either [+-]digits within 32 bits or one of "$ x X 0x 0X" and
// one to eight hexadecimal digits taken as a 32-bit pattern.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fuzz_reference {

inline bool AllOf(std::string_view text, bool (*accepts)(char)) {
    for (char c : text)
        if (!accepts(c)) return false;
    return true;
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

inline std::optional<std::int32_t> Hex(std::string_view digits) {
    if (digits.empty() || digits.size() > 8 || !AllOf(digits, IsHexDigit)) return std::nullopt;
    std::uint32_t pattern = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), pattern, 16);
    return static_cast<std::int32_t>(pattern);
}

inline std::optional<std::int32_t> Decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !AllOf(text, IsDigit)) return std::nullopt;
    while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
    // Eleven significant digits are out of range whatever they are.
    if (text.size() > 10) return std::nullopt;
    std::int64_t magnitude = 0;
    std::from_chars(text.data(), text.data() + text.size(), magnitude);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

inline std::optional<std::int32_t> ParseInteger(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    if (text.starts_with("0x") || text.starts_with("0X")) return Hex(text.substr(2));
    if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return Hex(text.substr(1));
    return Decimal(text);
}

// hours * 3600 + minutes * 60 + seconds, wrapped to 32 bits as the file's
// reader wraps it.
inline std::int32_t WrappedTotal(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
    const std::uint32_t total = static_cast<std::uint32_t>(hours) * 3600u + static_cast<std::uint32_t>(minutes) * 60u +
                                static_cast<std::uint32_t>(seconds);
    return static_cast<std::int32_t>(total);
}

}  // namespace fuzz_reference
