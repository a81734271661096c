// The pictures of the window for the README and software centres
// (docs/screenshot.png, docs/screenshot-edit.png): the window at twice the
// density, as on a HiDPI desktop, counting and in edit mode, in its shape on
// a plain desktop background. Written to the test output; copied to docs/ by
// hand when the window changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/main_window_app.h"
#include "tests/support/png_writer.h"

namespace {

using namespace testing_support;
using toolkit::Bitmap;
using toolkit::Pixel;

constexpr Pixel kDesktop = toolkit::Rgb(0x3C, 0x4A, 0x5A);
// Software centres want pictures at least this wide.
constexpr int kWidth = 760;
constexpr int kMargin = 60;

class Screenshots : public ::testing::Test, public MainWindowDriver {
public:
    Screenshots() : MainWindowDriver(2.0) {}

    // The window's shaped pixels on the desktop, `kMargin` from the top left.
    Bitmap OnDesktop() const {
        const auto* window = backend.Find(form->Id());
        const Bitmap frame = backend.Capture(form->Id());
        const platform::Rect shape = window->Shape->Bounds();
        Bitmap picture(kWidth, shape.Height() + 2 * kMargin);
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) picture.Set(x, y, kDesktop);
        const int left = (kWidth - shape.Width()) / 2;
        for (int y = 0; y < shape.Height(); ++y)
            for (int x = 0; x < shape.Width(); ++x)
                if (window->Shape->Contains({x, y})) picture.Set(left + x, kMargin + y, frame.At(x, y));
        return picture;
    }
    void Save(const Bitmap& picture, const char* name) const {
        std::filesystem::create_directories(VESPRA_TEST_OUTPUT_DIR);
        WritePng(picture, std::string(VESPRA_TEST_OUTPUT_DIR) + "/" + name);
    }
    // Device pixels of the window's design point (x, y).
    void ClickDesign(int x, int y) {
        MoveTo(2 * (form->Left() + x), 2 * (form->Top() + y));
        Press();
        Release();
        Advance(std::chrono::milliseconds(600));
    }
};

TEST_F(Screenshots, CountingAndInEditModeAtTwiceTheDensityOnAPlainDesktop) {
    WriteStartTimeFile("013000");
    Start();
    Advance(std::chrono::seconds(3));
    ASSERT_EQ(Clock(), "01:29:57");
    const Bitmap counting = OnDesktop();
    Save(counting, "screenshot.png");
    ClickDesign(25, 22);  // NEW
    ASSERT_TRUE(form->Label2.Visible()) << "edit mode";
    const Bitmap editing = OnDesktop();
    Save(editing, "screenshot-edit.png");

    EXPECT_GE(counting.Width(), 620);
    EXPECT_EQ(counting.Height(), 250 + 2 * kMargin);
    EXPECT_EQ(editing.Height(), 500 + 2 * kMargin);
    for (const Bitmap* picture : {&counting, &editing}) {
        EXPECT_EQ(picture->At(0, 0), kDesktop);
        EXPECT_EQ(picture->At(kWidth / 2 - 250, kMargin), kDesktop) << "the rounded corner shows the desktop";
        EXPECT_NE(picture->At(kWidth / 2, kMargin + 60), kDesktop) << "the window";
    }
}

}  // namespace
