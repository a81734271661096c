// A damaged embedded picture (missing, cut short anywhere, or with a broken
// header) must end in one clear line naming the picture, never in a crash or
// in a window drawn from garbage: ui::LoadPicture throws ui::LayoutError, and
// the main window is not created and leaves no window behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/robustness/damaged_resources.h"
#include "tests/support/headless_app.h"
#include "ui/main_window.h"
#include "ui/pictures.h"

namespace {

using damaged_resources::Bytes;

// Each name must exist in the resource directory, because DamagesOf starts from the original
// bytes. The ending picks the header damage: .bmp gets the BMP cases, any other name is treated as
// a JPEG.
const char* const kPictures[] = {
    "background.jpg",      "close_normal.bmp",  "close_lit.bmp",  "background_mode_normal.bmp",
    "background_mode_lit.bmp", "hour_normal.bmp", "hour_lit.bmp", "minute_normal.bmp",
    "minute_lit.bmp",      "second_normal.bmp", "second_lit.bmp", "new_normal.bmp",
    "new_lit.bmp",         "ok_normal.bmp",     "ok_lit.bmp",     "icon.bmp",
};

struct Damage {
    std::string name;
    Bytes bytes;
};

// The length must not exceed the size, because the iterator range is not checked.
Bytes Cut(const Bytes& bytes, std::size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); }

// Changes its own copy, so the caller's original stays whole for the next case. The low byte goes
// first: 0xFFFFFFF0 is stored as F0 FF FF FF.
Bytes WithLittleEndian32(Bytes bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// The first JPEG marker segment of `type` (0xC0: start of frame).
std::size_t SegmentOf(const Bytes& jpeg, std::uint8_t type) {
    for (std::size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i] != 0xFF) break;
        if (jpeg[i + 1] == type) return i;
        // The big-endian length counts its own two bytes but not the marker's two, hence the extra
        // 2: length bytes 00 10 in a segment at offset 2 lead to 2 + 2 + 16 = 20.
        i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    throw std::runtime_error("no such JPEG segment");
}

std::vector<Damage> DamagesOf(const std::string& picture) {
    const Bytes original = damaged_resources::Original(picture);
    // These fit either format. For 1000 bytes the cuts keep 1, 333, 500 and 999.
    std::vector<Damage> damages = {
        {"missing", {}},
        {"one byte", Cut(original, 1)},
        {"cut to a third", Cut(original, original.size() / 3)},
        {"cut in half", Cut(original, original.size() / 2)},
        {"the last byte cut", Cut(original, original.size() - 1)},
    };
    if (picture.ends_with(".bmp")) {
        damages.push_back({"file header only", Cut(original, 14)});
        damages.push_back({"headers only", Cut(original, 54)});
        damages.push_back({"huge width", WithLittleEndian32(original, 18, 0x7FFFFFFF)});
        // Read as a signed 32-bit number this is -2147483648, whose negation does not fit in 32
        // bits.
        damages.push_back({"most negative height", WithLittleEndian32(original, 22, 0x80000000)});
        damages.push_back({"pixels beyond the end", WithLittleEndian32(original, 10, 0xFFFFFFF0)});
        Bytes depth = original;
        depth.at(28) = 7;
        damages.push_back({"seven bits a pixel", depth});
    } else {
        // Counted from the marker, the height is at 5, the width at 7 and the component count at
        // 9; height and width take two bytes each, high byte first.
        const std::size_t frame = SegmentOf(original, 0xC0);
        Bytes noHeight = original;
        noHeight.at(frame + 5) = 0;
        noHeight.at(frame + 6) = 0;
        damages.push_back({"height zero", noHeight});
        Bytes wide = original;
        wide.at(frame + 7) = 0xFF;
        wide.at(frame + 8) = 0xFF;
        damages.push_back({"65535 wide", wide});
        Bytes components = original;
        components.at(frame + 9) = 2;
        damages.push_back({"two components", components});
        Bytes noScan = original;
        noScan.at(SegmentOf(original, 0xDA) + 1) = 0xD9;  // end of image where the scan begins
        damages.push_back({"no scan", noScan});
    }
    return damages;
}

class DamagedPictureTest : public ::testing::Test {
protected:
    // The replaced bytes live in a static map, so a test left early by an exception would
    // otherwise pass its damage on to the next one.
    ~DamagedPictureTest() override { damaged_resources::RestoreAll(); }
};

TEST_F(DamagedPictureTest, LoadPictureNamesTheDamagedPictureInOneLine) {
    for (const char* picture : kPictures) {
        for (Damage& damage : DamagesOf(picture)) {
            SCOPED_TRACE(std::string(picture) + ", " + damage.name);
            damaged_resources::Replace(picture, std::move(damage.bytes));
            // Stays in place when nothing is thrown, so a picture that decodes despite its damage
            // fails the prefix check below.
            std::string message = "(decoded)";
            try {
                ui::LoadPicture(picture);
            } catch (const ui::LayoutError& error) {
                message = error.what();
            }
            // With a start position of 0, rfind can match only at the very beginning, so this
            // tests for a prefix.
            EXPECT_EQ(message.rfind("the picture \"" + std::string(picture) + "\" ", 0), 0u) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            damaged_resources::RestoreAll();
        }
    }
}

TEST_F(DamagedPictureTest, TheMainWindowIsNotCreatedAndLeavesNoWindow) {
    for (const char* picture : {"background.jpg", "close_lit.bmp", "ok_lit.bmp", "icon.bmp"}) {
        SCOPED_TRACE(picture);
        const Bytes original = damaged_resources::Original(picture);
        damaged_resources::Replace(picture, Cut(original, original.size() / 2));
        testing_support::HeadlessDriver run;
        run.app.Title = "Vespra";
        std::string message = "(created)";
        try {
            run.app.CreateForm<ui::TForm1>();
        } catch (const ui::LayoutError& error) {
            message = error.what();
        }
        // Stricter than the test above, which checks only up to the name: a picture cut in half
        // must be reported as one that cannot be shown.
        EXPECT_EQ(message.rfind("the picture \"" + std::string(picture) + "\" cannot be shown: ", 0), 0u) << message;
        EXPECT_EQ(run.app.MainForm(), nullptr);
        EXPECT_TRUE(run.backend.Windows().empty()) << "a window outlived the failed form";
        damaged_resources::RestoreAll();
    }
}

}  // namespace
