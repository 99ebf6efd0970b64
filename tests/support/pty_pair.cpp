/*
 * Runs socat in a child process to join two pseudo-terminals through symlinks in a private
 * temporary directory, and wraps one pty end as a raw, non-blocking descriptor. The PtyPair
 * constructor creates the directory, forks and execs socat, then polls for up to 10 seconds until
 * both links exist. stop() ends socat with SIGTERM, then SIGKILL, and the destructor calls it
 * before removing the directory. PtyEnd objects are opened on portA() or portB() once ok() holds;
 * their write loops until every byte is out, and their read is bounded by a timeout.
 */
#include "support/pty_pair.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tarn::test {

namespace fs = std::filesystem;

PtyPair::PtyPair() {
    // mkdtemp fills in the six X's in place, so the template must be a writable array; on failure
    // dir_ stays empty and the destructor removes nothing.
    char tmpl[] = "/tmp/tarn-pty-XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    dir_ = tmpl;
    a_ = dir_ + "/a";
    b_ = dir_ + "/b";
    // socat's link option makes a symlink to each pty at the given path, and raw with echo=0
    // passes bytes through unchanged.
    const std::string argA = "pty,raw,echo=0,link=" + a_;
    const std::string argB = "pty,raw,echo=0,link=" + b_;
    pid_ = fork();
    if (pid_ == 0) {
        // A process group of its own keeps terminal signals sent to the test's group from reaching
        // socat directly.
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
        }
        execlp("socat", "socat", argA.c_str(), argB.c_str(), static_cast<char *>(nullptr));
        // _exit skips the parent's atexit handlers and stdio buffers that the fork copied; 127
        // reports a failed exec.
        _exit(127);
    }
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(a_) && fs::exists(b_))
            return;
        int status = 0;
        // WNOHANG keeps the loop from blocking; an early exit is reaped here and pid_ is reset, so
        // stop() never signals a reaped pid.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "socat exited early (is it installed?)";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // pid_ is still positive here, so ok() is false only because of error_, and the destructor
    // still stops socat.
    error_ = "socat did not create the pty links in time";
}

PtyPair::~PtyPair() {
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code overload keeps a removal failure from throwing out of the destructor.
        fs::remove_all(dir_, ec);
    }
}

void PtyPair::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Up to 200 checks 10 ms apart give socat about 2 seconds to exit after SIGTERM.
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If socat is still running, SIGKILL and a blocking waitpid reap it.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
}

PtyEnd::PtyEnd(const std::string &path) {
    // O_NONBLOCK makes reads and writes return EAGAIN instead of hanging, and O_NOCTTY keeps the
    // pty from becoming the controlling terminal.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) {
        termios t{};
        if (tcgetattr(fd_, &t) == 0) {
            // Raw mode turns off line buffering, echo and character translation, so the test sees
            // exactly the bytes sent.
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
}

PtyEnd::~PtyEnd() {
    if (fd_ >= 0)
        close(fd_);
}

bool PtyEnd::write(const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
        }
    }
    return true;
}

std::string PtyEnd::read(size_t count, int timeoutMs) {
    std::string out;
    // The remaining time is recomputed on each pass, so the whole call waits at most timeoutMs.
    // For example, with count 7, if 3 bytes arrive and then 4, it takes two reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        // A poll timeout or interruption only goes back to check the deadline.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        // Never more than asked for: the rest stays for the next read.
        ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
        // A read that returns nothing is ignored, and the loop runs on until the deadline.
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

} // namespace tarn::test
