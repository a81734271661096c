// The power-off request goes out without waiting for the answer: the window
// goes on repainting and answering the pointer while the answer is awaited,
// the clock holds at zero, and what the system answers, or that it has not
// answered in 25 seconds, is shown once.
#include <string>
#include <utility>

#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"
#include "toolkit/config.h"

namespace {

using namespace testing_support;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kNoAnswer[] = "Power-off request sent; no answer from the system yet.";

class PowerOffAnswerTest : public MainWindowApp {
protected:
    // Counts down from 2 to the request, which stays unanswered.
    void RunToTheRequest() {
        ShutdownRecorder::AnswerLater();
        WriteStartTimeFile("000002");
        Start();
        Advance(seconds(3));
        ASSERT_EQ(ShutdownRequests(), 1);
        ASSERT_EQ(Clock(), "00:00:00");
    }
    // The sign on the newest box's face: a pixel of its disc beside the
    // glyph, and a corner, where the box's face shows around the disc.
    std::pair<toolkit::Pixel, toolkit::Pixel> BoxSign() {
        Pump();
        const toolkit::Bitmap face = backend.Capture(app.ErrorBoxes().back()->Id());
        return {face.At(12 + 6, 12 + 16), face.At(12, 12)};
    }
    // Accepts the shown time anew and counts it down to a second request;
    // returns just after it went out.
    void RunToASecondRequest() {
        ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
        ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
        for (int waited = 0; ShutdownRequests() < 2 && waited < 10'000; ++waited) Advance(milliseconds(1));
        ASSERT_EQ(ShutdownRequests(), 2);
    }
};

TEST_F(PowerOffAnswerTest, WhileTheAnswerIsAwaitedTheWindowAnswersThePointerAndTheClockHolds) {
    RunToTheRequest();
    Advance(seconds(24));
    EXPECT_TRUE(BoxTexts().empty());
    MoveInWindow(215, 18);
    EXPECT_TRUE(form->Image2.Visible()) << "the close button lights up under the pointer";
    EXPECT_EQ(Clock(), "00:00:00");
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(PowerOffAnswerTest, NoAnswerIn25SecondsIsShownAsSuch) {
    RunToTheRequest();
    Advance(milliseconds(24'999));
    EXPECT_TRUE(BoxTexts().empty());
    Advance(milliseconds(1));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
    Advance(seconds(100));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
    EXPECT_EQ(ShutdownRequests(), 1);
}

// A state bears the information sign, a failure the error sign: the disc's
// colour, with the box's face around it either way.
struct SignCase {
    const char* name;
    bool refused;
    toolkit::Pixel disc;
};

class PowerOffSignTest : public PowerOffAnswerTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(PowerOffSignTest, TheBoxBearsTheSignOfWhatItTells) {
    RunToTheRequest();
    if (GetParam().refused) ShutdownRecorder::Answer("Access denied");
    Advance(seconds(GetParam().refused ? 1 : 25));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxSign(), std::make_pair(GetParam().disc, toolkit::ColorToPixel(toolkit::clBtnFace)));
}

INSTANTIATE_TEST_SUITE_P(, PowerOffSignTest,
                         ::testing::Values(SignCase{"NoAnswerYet", false, toolkit::Rgb(0x00, 0x67, 0xC0)},
                                           SignCase{"Refused", true, toolkit::Rgb(0xE8, 0x11, 0x23)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerOffAnswerTest, ARefusalBeforeThenIsShownAndNothingMore) {
    RunToTheRequest();
    Advance(seconds(5));
    ShutdownRecorder::Answer("Access denied");
    Pump();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Power-off request failed: Access denied."});
    Advance(seconds(60));
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(PowerOffAnswerTest, AnAcceptanceShowsNothing) {
    RunToTheRequest();
    Advance(seconds(5));
    ShutdownRecorder::Answer();
    Pump();
    Advance(seconds(60));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Clock(), "00:00:00");
}

TEST_F(PowerOffAnswerTest, AnAnswerAfterTheWaitChangesNothing) {
    RunToTheRequest();
    Advance(seconds(25));
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
    ShutdownRecorder::Answer("Access denied");
    Pump();
    Advance(seconds(5));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(PowerOffAnswerTest, ASecondRequestGetsAFullWaitOfItsOwn) {
    RunToTheRequest();
    Advance(seconds(4));
    RunToASecondRequest();
    Advance(milliseconds(24'998));
    EXPECT_TRUE(BoxTexts().empty()) << "the first request's wait ended with the second's";
    Advance(milliseconds(2));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoAnswer});
}

TEST_F(PowerOffAnswerTest, AfterASecondRequestOnlyItsAnswerIsShown) {
    RunToTheRequest();
    RunToASecondRequest();
    ShutdownRecorder::Answer("Access denied");  // the first request's
    Pump();
    EXPECT_TRUE(BoxTexts().empty());
    ShutdownRecorder::Answer("Busy");
    Pump();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Power-off request failed: Busy."});
    Advance(seconds(30));
    EXPECT_EQ(BoxTexts().size(), 1u);
}
}  // namespace
