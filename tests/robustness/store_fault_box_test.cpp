// A store that fails at one of its system calls, as the user meets it after
// clicking OK: the error box shows the mapped text, the previous Vespra.ini
// is intact and alone in its directory, the new countdown runs all the same,
// and the next acceptance stores. (tests/storage makes every call fail with
// every errno at the storage level.)
#include <cerrno>
#include <set>
#include <string>

#include <fcntl.h>

#include "platform/posix/file_calls.h"
#include "tests/support/main_window_app.h"
#include "tests/support/window_points.h"

namespace {

using namespace testing_support;


// Fails the first call named `call` of the store's new file (its creation, or
// any call after it) with `errno`, once; everything else, the program's
// caches too, reaches the system.
class OneFailingCall {
public:
    OneFailingCall(const char* call, int errnoValue) : saved_(platform::ActiveFileCalls()) {
        call_ = call;
        errno_ = errnoValue;
        created_ = false;
        failed_ = false;
        storeFd_ = -1;
        platform::FileCalls& calls = platform::ActiveFileCalls();
        calls.Openat = [](int directory, const char* path, int flags, mode_t mode) {
            const bool creates = (flags & O_CREAT) != 0 && OfTheStore(path);
            if (creates && Fails("create")) return -1;
            const int fd = System().Openat(directory, path, flags, mode);
            if (creates && fd >= 0) {
                created_ = true;
                storeFd_ = fd;
            }
            return fd;
        };
        calls.Write = [](int fd, const void* buffer, std::size_t count) {
            return fd == storeFd_ && Fails("write") ? ssize_t{-1} : System().Write(fd, buffer, count);
        };
        calls.Fsync = [](int fd) { return fd == storeFd_ && Fails("fsync") ? -1 : System().Fsync(fd); };
        // Like Linux, a close that reports an error has still released the descriptor.
        calls.Close = [](int fd) {
            const bool fail = fd == storeFd_ && Fails("close");
            const int result = System().Close(fd);
            if (fd == storeFd_) storeFd_ = -1;
            if (fail) errno = errno_;
            return fail ? -1 : result;
        };
        calls.Renameat = [](int fromDirectory, const char* from, int toDirectory, const char* to) {
            return OfTheStore(from) && Fails("rename") ? -1 : System().Renameat(fromDirectory, from, toDirectory, to);
        };
    }
    ~OneFailingCall() { platform::ActiveFileCalls() = saved_; }
    OneFailingCall(const OneFailingCall&) = delete;
    OneFailingCall& operator=(const OneFailingCall&) = delete;

    static bool Failed() { return failed_; }

private:
    static const platform::FileCalls& System() { return platform::SystemFileCalls(); }
    // The start-time file's new file is named after it.
    static bool OfTheStore(const char* path) { return std::string(path).find("Vespra.ini") != std::string::npos; }
    static bool Fails(const std::string& name) {
        if (failed_ || name != call_ || (name != "create" && !created_)) return false;
        failed_ = true;
        errno = errno_;
        return true;
    }

    platform::FileCalls saved_;
    static inline std::string call_;
    static inline int errno_ = 0;
    static inline bool created_ = false;
    static inline bool failed_ = false;
    static inline int storeFd_ = -1;
};

std::set<std::string> Entries(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(StoreFaultBox, EachFailingCallShowsItsTextAndTheNextAcceptanceStores) {
    const struct {
        const char* call;
        int errnoValue;
        const char* shown;
    } cases[] = {
        {"create", EPERM, "File access denied."},  {"write", ENOSPC, "I/O error 112."},
        {"fsync", EIO, "I/O error 1117."},         {"close", EDQUOT, "I/O error 112."},
        {"rename", EROFS, "File access denied."},  {"create", EMFILE, "Too many open files."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " failing with errno " + std::to_string(c.errnoValue));
        MainWindowDriver run;
        run.WriteStartTimeFile("013000");
        run.Start();
        {
            const OneFailingCall fault(c.call, c.errnoValue);
            run.ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
            run.ClickInWindow(kSecondButton.X, kSecondButton.Y);
            run.ClickInWindow(Key('5').X, Key('5').Y);
            run.ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
            ASSERT_TRUE(OneFailingCall::Failed()) << "the store never made that call";
        }
        ASSERT_EQ(run.app.ErrorBoxes().size(), 1u);
        EXPECT_EQ(run.app.ErrorBoxes()[0]->Message(), c.shown);
        EXPECT_EQ(run.StoredBytes(), "013000");
        EXPECT_EQ(Entries(run.configDir), std::set<std::string>{"Vespra.ini"}) << "a temporary file was left behind";
        EXPECT_EQ(run.form->SecondsLeft, 5405);
        EXPECT_TRUE(run.form->Tmr1.Enabled()) << "the accepted countdown runs";

        run.backend.PressKey(toolkit::Key::Enter);
        run.Pump();
        ASSERT_TRUE(run.app.ErrorBoxes().empty());
        run.ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
        run.ClickInWindow(kNewOrOk.X, kNewOrOk.Y);
        EXPECT_TRUE(run.app.ErrorBoxes().empty());
        EXPECT_EQ(run.StoredBytes(), "013005");
    }
}

}  // namespace
