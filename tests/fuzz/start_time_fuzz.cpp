// The start-time file's reader on any bytes: it never throws, and what it
// returns is the first six bytes up to a CR or Ctrl-Z, cut into three pieces
// of two, when each piece is integer text; otherwise nothing. A time that
// loads is stored again and loads the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/posix/file_calls.h"
#include "storage/start_time_file.h"
#include "tests/fuzz/reference_integer.h"

namespace {

// Set once by LLVMFuzzerInitialize before the first input runs; the file written for each input
// and the calls under test share this one path.
std::string directory;

[[noreturn]] void Fail(const char* what, std::string_view bytes) {
    std::string shown;
    // The bytes are taken as unsigned so that 0x80 prints as "80 "; a negative char would widen to
    // ffffff80 and be cut by the buffer, which holds two digits, a space and the terminator.
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", c);
        shown += hex;
    }
    std::fprintf(stderr, "start-time file: %s; file bytes: %s\n", what, shown.c_str());
    std::abort();
}

struct Expected {
    std::string Hours, Minutes, Seconds;
    std::int32_t Total;
};

// Works out the answer without the reader under test. "123456" gives the pieces 12, 34 and 56 and
// a total of 43200 + 2040 + 56 = 45296. "12345" still counts, with "5" as its seconds, but "12"
// followed by a CR leaves two empty pieces, which are no integers, so nothing is expected.
std::optional<Expected> Expect(std::string_view bytes) {
    std::string_view text = bytes.substr(0, 6);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\x1a') {
            text = text.substr(0, i);
            break;
        }
    }
    // substr throws when it starts past the end, so the start is checked first: with three bytes
    // of text, piece 2 would start at 4 and is taken as empty instead.
    const auto piece = [&](std::size_t n) { return n * 2 < text.size() ? text.substr(n * 2, 2) : std::string_view(); };
    const auto h = fuzz_reference::ParseInteger(piece(0));
    const auto m = fuzz_reference::ParseInteger(piece(1));
    const auto s = fuzz_reference::ParseInteger(piece(2));
    if (!h || !m || !s) return std::nullopt;
    // The pieces are kept as they were read, not as numbers, so " 7" must come back from the
    // reader with its space.
    return Expected{std::string(piece(0)), std::string(piece(1)), std::string(piece(2)),
                    fuzz_reference::WrappedTotal(*h, *m, *s)};
}

std::optional<storage::StoredStartTime> Load(std::string_view bytes) {
    try {
        return storage::LoadStartTime(directory.c_str());
    } catch (...) {
        Fail("LoadStartTime threw", bytes);
    }
}

void Compare(const std::optional<storage::StoredStartTime>& loaded, const std::optional<Expected>& expected,
             std::string_view bytes, const char* when) {
    // Presence is compared first, so past the next line both values are known to exist.
    if (loaded.has_value() != expected.has_value()) Fail(when, bytes);
    if (!loaded) return;
    if (loaded->Hours != expected->Hours || loaded->Minutes != expected->Minutes ||
        loaded->Seconds != expected->Seconds || loaded->TotalSeconds != expected->Total)
        Fail(when, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp writes the chosen name over the X's, so it needs this string's own writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory = pattern;
    // Reaching the disk costs milliseconds and proves nothing here.
    platform::ActiveFileCalls().Fsync = [](int) { return 0; };
    // Registered after the string was constructed, so the handler runs before the string is
    // destroyed.
    std::atexit([] { std::filesystem::remove_all(directory); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        // Truncating drops the tail of a longer earlier input, and the block closes the file
        // before it is loaded. A failed write aborts here rather than being blamed on the reader.
        std::ofstream file(directory + "/Vespra.ini", std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) std::abort();
    }
    const auto expected = Expect(bytes);
    const auto loaded = Load(bytes);
    Compare(loaded, expected, bytes, "the loaded time is not the first bytes' pieces");
    if (!loaded) return 0;

    try {
        storage::StoreStartTime(directory.c_str(), loaded->Hours, loaded->Minutes, loaded->Seconds);
    } catch (const std::exception& error) {
        Fail(error.what(), bytes);
    }
    // The same expectation holds for the second load, since what was stored are the very pieces
    // that were loaded.
    Compare(Load(bytes), expected, bytes, "a stored time loads differently");
    return 0;
}
