// Integer text: TryStrToInt and StrToInt agree with each other and with an
// independent reader on any bytes, and every 32-bit number reads back from
// its decimal text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "storage/integer_text.h"
#include "tests/fuzz/reference_integer.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "integer text: %s for \"%.*s\" (%zu bytes)\n", what, static_cast<int>(text.size()),
                 text.data(), text.size());
    std::abort();
}

void Check(std::string_view text) {
    const auto tried = storage::TryStrToInt(text);
    if (tried != fuzz_reference::ParseInteger(text)) Fail("TryStrToInt differs from the reference", text);
    try {
        const std::int32_t value = storage::StrToInt(text);
        if (!tried || *tried != value) Fail("StrToInt gave a number TryStrToInt did not", text);
    } catch (const storage::ConvertError& error) {
        if (tried) Fail("StrToInt refused a number TryStrToInt read", text);
        // what() ends at a NUL the text may hold.
        const std::string message = "'" + std::string(text) + "' is not a valid integer value";
        if (std::string_view(error.what()) != std::string_view(message.c_str()))
            Fail("StrToInt's message does not quote the text", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Check(text);
    if (size >= 4) {
        std::int32_t number = 0;
        std::memcpy(&number, data, sizeof number);
        const std::string decimal = std::to_string(number);
        if (storage::TryStrToInt(decimal) != number) Fail("a number does not read back", decimal);
        Check("  " + decimal);
    }
    return 0;
}
