/*
 * Supplies the platform's sleep block and power-off warning with two static fakes, which
 * SystemSleepBlock and SystemPowerOffWarning hand to the code under test. Both append to one
 * shared log, so the order of changes across the two can be checked. SafeguardsRecorder reads and
 * clears the same objects, whose state lasts from test to test until Reset.
 */
#include "tests/support/safeguards_recorder.h"

#include "platform/sleep_block.h"

namespace testing_support {

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

class RecordingSleepBlock final : public platform::SleepBlock {
public:
    void Prepare() override {}
    void Hold() override {
        // Only the step from free to held is logged: hold, hold, release leaves "hold", "release".
        if (!held) Log().push_back("hold");
        held = true;
    }
    void Release() override {
        if (held) Log().push_back("release");
        held = false;
    }
    std::optional<platform::WatchedDescriptor> Watched() override { return std::nullopt; }
    void Ready(unsigned) override {}

    bool held = false;
};

class RecordingWarning final : public platform::PowerOffWarning {
public:
    void Show(const platform::WarningText& text) override {
        Log().push_back("show");
        shown = text;
    }
    void Withdraw() override {
        if (shown) Log().push_back("withdraw");
        shown.reset();
    }
    std::optional<platform::WatchedDescriptor> Watched() override { return std::nullopt; }
    void Ready(unsigned) override {}

    std::optional<platform::WarningText> shown;
};

RecordingSleepBlock& Block() {
    static RecordingSleepBlock block;
    return block;
}

RecordingWarning& Warning() {
    static RecordingWarning warning;
    return warning;
}

}  // namespace

std::vector<std::string>& SafeguardsRecorder::Changes() { return Log(); }
bool SafeguardsRecorder::Held() { return Block().held; }
std::optional<platform::WarningText> SafeguardsRecorder::Shown() { return Warning().shown; }

void SafeguardsRecorder::Choose(platform::WarningChoice choice) {
    // With no handler set the choice is dropped; the warning stays shown either way until
    // Withdraw.
    if (Warning().OnChoice) Warning().OnChoice(choice);
}

void SafeguardsRecorder::Reset() {
    // The state is cleared directly, since Release and Withdraw could log changes of their own.
    Log().clear();
    Block().held = false;
    Warning().shown.reset();
}

}  // namespace testing_support

namespace platform {

SleepBlock& SystemSleepBlock() { return testing_support::Block(); }
PowerOffWarning& SystemPowerOffWarning() { return testing_support::Warning(); }

}  // namespace platform
