// A SIGTERM that arrives in the middle of a store (sent from inside the
// store's fsync through the file-call seam): the store finishes, no temporary
// file stays, the accepted countdown never reaches its request, and the
// program ends by SIGTERM itself. The window runs in a child process, which
// the signal ends.
#include <csignal>
#include <filesystem>

#include <unistd.h>

#include "platform/posix/file_calls.h"
#include "platform/termination_signals.h"
#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using namespace testing_support;

int SignalThenFsync(int fd) {
    ::kill(::getpid(), SIGTERM);
    return platform::SystemFileCalls().Fsync(fd);
}

// In the child: accepts 00:00:00, whose store signals, then lets time pass.
// Any way out but the signal is a failure the parent sees.
void AcceptZeroAndCarryOn(const std::filesystem::path& directory) {
    MainWindowDriver run(MainWindowDriver::SharedDirectory{directory});
    run.app.Watch(*platform::CatchTerminationSignals());
    run.Start();
    run.ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
    platform::ActiveFileCalls().Fsync = SignalThenFsync;
    run.ClickInWindow(kNewOrOk.X, kNewOrOk.Y);  // accept: the store
    run.Advance(std::chrono::seconds(5));
    ::_exit(run.ShutdownRequests() > 0 ? 3 : 0);
}

TEST(SignalDuringStore, TheStoreFinishesAndTheProgramEndsBySigterm) {
    const std::filesystem::path directory = MainWindowDriver::MakeTemporaryDirectory();
    UseWindowsDirectory(directory);
    EXPECT_EXIT(AcceptZeroAndCarryOn(directory), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(ReadBytes(directory / "Vespra.ini"), "000000") << "the store finished";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Vespra.ini"}) << "no temporary file stays";
    std::filesystem::remove_all(directory);
}

}  // namespace
