/*
 * Decodes in one pass: the lead byte fixes how many continuation bytes follow and the smallest
 * value that length may carry, and a single check then accepts or replaces the result.
 */
#include "toolkit/text/utf8.h"

namespace toolkit {

std::u32string DecodeUtf8(std::string_view text) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) { out.push_back(lead); ++i; continue; }
        if ((lead & 0xE0) == 0xC0) { extra = 1; code = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { extra = 2; code = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { extra = 3; code = lead & 0x07; minimum = 0x10000; }
        else { out.push_back(kReplacement); ++i; continue; }
        std::size_t j = i + 1;
        for (; j < text.size() && j <= i + extra; ++j) {
            const auto next = static_cast<unsigned char>(text[j]);
            if ((next & 0xC0) != 0x80) break;
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects truncated and overlong forms, surrogates and values past the Unicode range: C0
        // 80 decodes to 0, below its minimum of 0x80.
        if (j != i + 1 + extra || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(kReplacement);
            // Resumes at the byte that broke the sequence, so C3 41 gives U+FFFD and then "A".
            i = j > i + 1 ? j : i + 1;
            continue;
        }
        out.push_back(code);
        i = j;
    }
    return out;
}

}  // namespace toolkit
