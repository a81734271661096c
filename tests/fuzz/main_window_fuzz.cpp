// The main window on the headless backend under random pointer input, key
// presses and clock advances. After every step it checks what the handlers
// promise together:
//  - no exception leaves the event loop, and every error box says one of the
//    things the program can legitimately say;
//  - close (Image1/2) and background mode (Image3/4) each show exactly one
//    picture; exactly one of NEW, NEW lit, OK, OK lit (Image5/6/13/14) shows;
//    each time button shows its normal or its lit picture, and the minute
//    button shows both only while no time button was ever touched;
//  - OK shows only in edit mode, which is paused and expanded, with the
//    fields shown and the clock hidden (and the other way round);
//  - the clock shows SecondsLeft;
//  - a power-off request comes only from a tick at zero, one per countdown:
//    a second one needs an OK click in between;
//  - the start-time file changes only in a step with an OK click, once per
//    click, and then holds the three fields;
//  - at the end, with every button let go, a click on OK closes each error
//    box (a press cut off by a box once left the pointer captured).
//
// Input: one byte of options (bit 0: start from a start-time file made of the
// next six bytes; bit 1: the power-off request is refused), then steps of an
// opcode byte and its arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>

#include "platform/posix/file_calls.h"
#include "tests/support/main_window_app.h"
#include "tests/support/shutdown_recorder.h"
#include "ui/clock_text.h"
#include "ui/main_window.h"

namespace {

using testing_support::MainWindowDriver;
using testing_support::ShutdownRecorder;
using toolkit::Key;
using toolkit::MouseButton;
using toolkit::Point;

// One configuration directory for the whole process, which each input starts
// without a file.
std::filesystem::path sharedConfigDir;
int renames = 0;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(std::size_t count) {
        std::string bytes;
        while (count-- > 0 && !Empty()) bytes += static_cast<char>(Byte());
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class Run : public MainWindowDriver {
public:
    Run() : MainWindowDriver(SharedDirectory{sharedConfigDir}) {}

    void Begin(Input& input) {
        renamesBefore_ = renames;
        const std::uint8_t options = input.Byte();
        if (options & 1) WriteStartTimeFile(input.Bytes(6));
        if (options & 2) ShutdownRecorder::FailWith("Access denied");
        Start();
        const auto accept = form->Image14.OnClick;
        form->Image14.OnClick = [this, accept](toolkit::Control& sender) {
            ++okClicks_;
            accept(sender);
        };
        CollectPlaces();
        stored_ = StoredBytes();
        Check("start");
    }

    // One step; false once the program has ended.
    bool Step(Input& input) {
        const std::uint8_t opcode = input.Byte();
        okClicksBefore_ = okClicks_;
        renamesBefore_ = renames;
        try {
            switch (opcode % 10) {
                case 0:
                case 1:
                case 2: MoveToPlace(input); break;
                case 3: {
                    // Anywhere on a large screen, far outside the window too.
                    const int x = (input.Byte() << 4) - 1000;
                    const int y = (input.Byte() << 4) - 1000;
                    MoveTo(x, y);
                    break;
                }
                case 4: Press(ButtonOf(input.Byte())); break;
                case 5: Release(ButtonOf(input.Byte())); break;
                case 6:
                    MoveToPlace(input);
                    Press();
                    Release();
                    break;
                case 7: Advance(std::chrono::milliseconds(1 + input.Byte() * 4)); break;
                case 8: {
                    // Up to a minute of ticks, each repainting the clock; a
                    // longer gap is a stall, which ticks only once after it.
                    const std::uint8_t amount = input.Byte();
                    if (amount & 0x80) {
                        backend.Stall(std::chrono::seconds(amount & 0x7F));
                        Pump();
                    } else {
                        Advance(std::chrono::seconds(1 + (amount & 0x3F)));
                    }
                    break;
                }
                case 9: {
                    const std::uint8_t which = input.Byte();
                    if (which == 0xFF) {
                        backend.RequestClose(form->Id());
                        Pump();
                    } else {
                        backend.PressKey(static_cast<Key>(which % 4));
                        Pump();
                    }
                    break;
                }
            }
        } catch (const std::exception& error) {
            Fail(std::string("an exception escaped the event loop: ") + error.what());
        } catch (...) {
            Fail("an exception escaped the event loop");
        }
        if (app.Terminated()) return false;
        Check("step");
        return true;
    }

    // The user lets go of every button; then the mouse alone must be able to
    // close each error box still open.
    void Finish() {
        okClicksBefore_ = okClicks_;
        renamesBefore_ = renames;
        try {
            for (MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) Release(button);
            if (app.Terminated()) return;
            Check("releasing every button");
            for (std::size_t open = app.ErrorBoxes().size(); open > 0; --open) {
                const toolkit::ErrorBox& box = *app.ErrorBoxes().back();
                const Point place = backend.Find(box.Id())->Position;
                const platform::Rect ok = box.OkButton.BoundsRect();
                ClickAt(place.X + (ok.Left + ok.Right) / 2, place.Y + (ok.Top + ok.Bottom) / 2);
                if (app.ErrorBoxes().size() >= open) Fail("an error box does not close with a click on its OK");
            }
        } catch (const std::exception& error) {
            Fail(std::string("an exception escaped the event loop: ") + error.what());
        }
    }

private:
    static MouseButton ButtonOf(std::uint8_t byte) {
        // The left button does almost everything; give it most of the draws.
        return byte % 4 == 1 ? MouseButton::Right : byte % 4 == 2 ? MouseButton::Middle : MouseButton::Left;
    }

    // The corners, the middle and the just-outside of every control, in
    // window coordinates: where the hover handlers and the hit test differ.
    void CollectPlaces() {
        const toolkit::Control* controls[] = {
            &form->Img1,         &form->Image11,      &form->Image9,       &form->Image7,       &form->Image1,
            &form->Image3,       &form->Image5,       &form->Image12,      &form->Image10,      &form->Image8,
            &form->Image2,       &form->Image4,       &form->Image6,       &form->Label1,       &form->SpeedButton1,
            &form->SpeedButton2, &form->SpeedButton3, &form->SpeedButton4, &form->SpeedButton5, &form->SpeedButton6,
            &form->SpeedButton7, &form->SpeedButton8, &form->SpeedButton9, &form->SpeedButton10, &form->Label2,
            &form->Label3,       &form->Label4,       &form->Image13,      &form->Image14};
        for (const toolkit::Control* c : controls) {
            const platform::Rect r = c->BoundsRect();
            places_.push_back({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
            places_.push_back({r.Left, r.Top});
            places_.push_back({r.Right - 1, r.Bottom - 1});
            places_.push_back({r.Right, r.Top + r.Height() / 2});
            places_.push_back({r.Left - 1, r.Top + r.Height() / 2});
        }
    }

    void MoveToPlace(Input& input) {
        const Point place = places_[input.Byte() % places_.size()];
        const std::uint8_t jitter = input.Byte();
        // Mostly exact; otherwise up to 8 pixels off sideways and 4 up or down.
        const int dx = jitter < 128 ? 0 : (jitter & 0x0F) - 8;
        const int dy = jitter < 128 ? 0 : ((jitter >> 4) & 0x07) - 4;
        MoveInWindow(place.X + dx, place.Y + dy);
    }

    [[noreturn]] void Fail(const std::string& what) {
        std::fprintf(stderr, "main window: %s (pictures 1-14: %s, SecondsLeft %d, clock \"%s\", timer %s)\n",
                     what.c_str(), Pictures().c_str(), form->SecondsLeft, Clock().c_str(),
                     form->Tmr1.Enabled() ? "on" : "off");
        std::abort();
    }

    std::string Pictures() const {
        std::string state;
        for (const toolkit::Picture* p : All()) state += p->Visible() ? '1' : '0';
        return state;
    }
    std::vector<const toolkit::Picture*> All() const {
        return {&form->Image1, &form->Image2,  &form->Image3,  &form->Image4,  &form->Image5,
                &form->Image6, &form->Image7,  &form->Image8,  &form->Image9,  &form->Image10,
                &form->Image11, &form->Image12, &form->Image13, &form->Image14};
    }
    bool Shown(int image) const { return All()[static_cast<std::size_t>(image - 1)]->Visible(); }

    static bool Legitimate(const std::string& message) {
        const std::string_view m = message;
        if (m.starts_with("'") && m.ends_with("' is not a valid integer value.")) return true;
        if (m == "Power-off request failed: Access denied.") return true;
        // The store's failures, should the temporary directory refuse one.
        for (const char* text : {"File not found.", "Invalid filename.", "Too many open files.",
                                 "File access denied.", "Disk full."})
            if (m == text) return true;
        return m.starts_with("I/O error ");
    }

    void Check(const char* when) {
        for (const auto& box : app.ErrorBoxes())
            if (!Legitimate(box->Message())) Fail(std::string(when) + ": unexpected error box \"" + box->Message() + "\"");

        if (Shown(1) == Shown(2)) Fail("close shows both or neither picture");
        if (Shown(3) == Shown(4)) Fail("background mode shows both or neither picture");
        if (Shown(5) + Shown(6) + Shown(13) + Shown(14) != 1) Fail("not exactly one of NEW and OK shows");
        for (int normal : {7, 9, 11})
            if (!Shown(normal) && !Shown(normal + 1)) Fail("a time button shows no picture");
        if (Shown(9) && Shown(10) && !(Shown(7) && Shown(8) && Shown(11) && Shown(12)))
            Fail("the minute button shows both pictures after a time button was touched");

        const bool okShown = Shown(13) || Shown(14);
        const int shapeHeight = backend.Find(form->Id())->Shape->Bounds().Bottom;
        if (okShown && form->Tmr1.Enabled()) Fail("OK shows while the clock runs");
        if (okShown != (shapeHeight == 250)) Fail("OK shows in a collapsed window or is gone from an expanded one");
        if (okShown && !form->Label2.Visible()) Fail("OK shows without the fields");
        for (const toolkit::Label* field : {&form->Label3, &form->Label4, &form->Label5, &form->Label6})
            if (field->Visible() != form->Label2.Visible()) Fail("the time fields are not shown together");
        if (form->Label1.Visible() == form->Label2.Visible()) Fail("the clock and the fields show together or neither");
        if (Clock() != ui::FormatClock(form->SecondsLeft)) Fail("the clock does not show SecondsLeft");

        const int okClicks = okClicks_ - okClicksBefore_;
        const int requests = ShutdownRequests() - requestsSeen_;
        if (requests > 1) Fail("more than one power-off request in one step");
        if (okClicks > 0) okSinceRequest_ = true;
        if (requests == 1) {
            if (requestsSeen_ > 0 && !okSinceRequest_) Fail("a second power-off request without a new countdown");
            if (form->SecondsLeft != 0 || form->Tmr1.Enabled()) Fail("a power-off request did not stop the clock at zero");
            requestsSeen_ += 1;
            okSinceRequest_ = false;
        }

        const int stores = renames - renamesBefore_;
        const std::optional<std::string> bytes = StoredBytes();
        if (stores > okClicks) Fail("the start-time file was written without an OK click");
        if (stores == 0 && bytes != stored_) Fail("the start-time file changed without a store");
        if (stores > 0 &&
            bytes != form->Label2.Caption() + form->Label3.Caption() + form->Label4.Caption())
            Fail("the start-time file does not hold the fields");
        stored_ = bytes;
    }

    std::vector<Point> places_;
    std::optional<std::string> stored_;
    int okClicks_ = 0;
    int okClicksBefore_ = 0;
    int renamesBefore_ = 0;
    int requestsSeen_ = 0;
    bool okSinceRequest_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vespra-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    sharedConfigDir = pattern;
    setenv("XDG_CONFIG_HOME", sharedConfigDir.c_str(), 1);
    setenv("XDG_CACHE_HOME", sharedConfigDir.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(sharedConfigDir); });
    platform::FileCalls& calls = platform::ActiveFileCalls();
    // Reaching the disk costs milliseconds and proves nothing here.
    calls.Fsync = [](int) { return 0; };
    calls.Renameat = [](int fromDirectory, const char* from, int toDirectory, const char* to) {
        const int result = platform::SystemFileCalls().Renameat(fromDirectory, from, toDirectory, to);
        // Only the start-time file's: the glyph and picture caches are stored the same way.
        if (result == 0 && std::string_view(to).ends_with("Vespra.ini")) ++renames;
        return result;
    };
    // The first start asks fontconfig and remembers its answer; every input
    // after it opens the remembered files, as a later start of the program does.
    {
        Run warmUp;
        warmUp.Start();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    Run run;
    run.Begin(input);
    bool running = true;
    while (running && !input.Empty()) running = run.Step(input);
    if (running) run.Finish();
    return 0;
}
