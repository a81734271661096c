/*
 * Keeps the start time as three texts at fixed places. LoadStartTime reads the start of the file,
 * cuts it at a text end, splits it into pieces and converts each; a step that fails yields
 * nothing. StoreStartTime joins the three texts and turns a platform error code into an
 * InOutError.
 */
#include "storage/start_time_file.h"

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/windows_directory.h"
#include "storage/integer_text.h"

namespace storage {

namespace {

constexpr std::size_t kFileLength = 6;
constexpr std::size_t kPieceLength = 2;
// Reading stops at a carriage return and at Ctrl-Z, the end of a text file
// whatever follows it. A line feed is an ordinary character.
constexpr char kTextEnds[] = {13, 26};

std::string FilePath(const char* windowsDir) { return platform::JoinPath(windowsDir, "Vespra.ini"); }

bool HasDirectory(const char* windowsDir) { return windowsDir != nullptr && windowsDir[0] != '\0'; }

// "1234" gives "12", "34" and an empty piece, which TryStrToInt refuses. The test on start is
// needed because substr throws past the end.
std::string_view Piece(std::string_view text, std::size_t index) {
    const std::size_t start = index * kPieceLength;
    return start < text.size() ? text.substr(start, kPieceLength) : std::string_view();
}

}  // namespace

std::int32_t TotalSeconds(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
    // Summed in 64 bits, where three 32-bit inputs cannot overflow; the cast then keeps the low 32
    // bits.
    const std::int64_t total = std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 + seconds;
    return static_cast<std::int32_t>(total);
}

std::optional<StoredStartTime> LoadStartTime(const char* windowsDir) {
    // An unknown directory must not turn into a file somewhere else.
    if (!HasDirectory(windowsDir)) return std::nullopt;
    const std::optional<std::string> bytes = platform::ReadFileStart(FilePath(windowsDir), kFileLength);
    if (!bytes) return std::nullopt;
    std::string_view text = *bytes;
    text = text.substr(0, text.find_first_of(std::string_view(kTextEnds, sizeof kTextEnds)));

    const std::string_view hours = Piece(text, 0), minutes = Piece(text, 1), seconds = Piece(text, 2);
    const auto h = TryStrToInt(hours), m = TryStrToInt(minutes), s = TryStrToInt(seconds);
    if (!h || !m || !s) return std::nullopt;
    return StoredStartTime{std::string(hours), std::string(minutes), std::string(seconds), TotalSeconds(*h, *m, *s)};
}

void StoreStartTime(const char* windowsDir, std::string_view hours, std::string_view minutes,
                    std::string_view seconds) {
    if (!HasDirectory(windowsDir)) throw InOutError(platform::ERROR_PATH_NOT_FOUND);
    if (const int error = platform::EnsureDirectory(windowsDir)) throw InOutError(error);
    std::string bytes;
    // Nothing pads or separates the pieces, so each must be two characters to read back: "1", "2",
    // "3" would be stored as "123" and split into "12", "3" and an empty piece.
    bytes.append(hours).append(minutes).append(seconds);
    if (const int error = platform::ReplaceFileContents(FilePath(windowsDir), bytes)) throw InOutError(error);
}

}  // namespace storage
