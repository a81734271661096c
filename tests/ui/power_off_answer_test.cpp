// The power-off request goes out without waiting for the answer: the window
// goes on repainting and answering the pointer while the answer is awaited,
// the clock holds at zero, and what the system answers, or that it has not
// answered in 25 seconds, is shown once.
#include "tests/support/main_window_app.h"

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
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const toolkit::ErrorBox* box : app.ErrorBoxes()) texts.push_back(box->Message());
        return texts;
    }
};

TEST_F(PowerOffAnswerTest, WhileTheAnswerIsAwaitedTheWindowAnswersThePointerAndTheClockHolds) {
    RunToTheRequest();
    Advance(seconds(24));
    EXPECT_TRUE(Boxes().empty());
    MoveInWindow(215, 18);
    EXPECT_TRUE(form->Image2.Visible()) << "the close button lights up under the pointer";
    EXPECT_EQ(Clock(), "00:00:00");
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(PowerOffAnswerTest, NoAnswerIn25SecondsIsShownAsSuch) {
    RunToTheRequest();
    Advance(milliseconds(24'999));
    EXPECT_TRUE(Boxes().empty());
    Advance(milliseconds(1));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNoAnswer});
    Advance(seconds(100));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNoAnswer});
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(PowerOffAnswerTest, ARefusalBeforeThenIsShownAndNothingMore) {
    RunToTheRequest();
    Advance(seconds(5));
    ShutdownRecorder::Answer("Access denied");
    Pump();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Power-off request failed: Access denied."});
    Advance(seconds(60));
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(ShutdownRequests(), 1);
}

TEST_F(PowerOffAnswerTest, AnAcceptanceShowsNothing) {
    RunToTheRequest();
    Advance(seconds(5));
    ShutdownRecorder::Answer();
    Pump();
    Advance(seconds(60));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Clock(), "00:00:00");
}

TEST_F(PowerOffAnswerTest, AnAnswerAfterTheWaitChangesNothing) {
    RunToTheRequest();
    Advance(seconds(25));
    ASSERT_EQ(Boxes(), std::vector<std::string>{kNoAnswer});
    ShutdownRecorder::Answer("Access denied");
    Pump();
    Advance(seconds(5));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kNoAnswer});
    EXPECT_EQ(ShutdownRequests(), 1);
}

}  // namespace
