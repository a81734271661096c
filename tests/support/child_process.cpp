/*
 * Runs helper programs by fork and exec, with their output in a log file. StartBusDaemon builds on
 * Spawn, handing it the write end of a pipe to learn the bus address, and uses Stop and ReadAll
 * when the daemon fails. A returned pid belongs to the caller, who ends and reaps it with Stop.
 */
#include "tests/support/child_process.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// A file that cannot be opened gives an empty string, so error messages can include a log that may
// not exist.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& output, int keepFd) {
    // The pointers borrow from the caller's strings and are gathered before the fork, leaving the
    // child nothing to allocate.
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot create " + output);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (::getppid() != parent) ::_exit(127);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (keepFd >= 0) ::dup2(keepFd, 3);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(out);
    // A failed exec is not reported here: the child just exits with 127.
    return pid;
}

pid_t StartBusDaemon(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                     const std::string& log, std::string& address) {
    std::vector<std::string> argv{"/usr/bin/dbus-daemon", "--nofork", "--nopidfile", "--print-address=3"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int pipeFds[2];
    // Close-on-exec keeps the pipe out of other children; a stray write end would hold back the
    // end of file awaited below.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = -1;
    try {
        pid = Spawn(argv, environment, log, pipeFds[1]);
    } catch (...) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw;
    }
    ::close(pipeFds[1]);
    // The daemon prints its address once it listens; EOF means it died.
    char buffer[512];
    std::string line;
    ssize_t got;
    // The address may arrive in pieces, so reading goes on until a newline.
    while (line.find('\n') == std::string::npos && (got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    if (line.find('\n') == std::string::npos) {
        Stop(pid);
        throw std::runtime_error("dbus-daemon did not start: " + ReadAll(log));
    }
    address = line.substr(0, line.find('\n'));
    return pid;
}

// Setting pid to -1 makes a second call harmless, and the guard matters because kill with 0 or -1
// would signal whole groups of processes.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace testing_support
