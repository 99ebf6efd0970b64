#pragma once
// A connected pair of pseudo-terminals made by socat: what one end writes the other reads.
// For QSerialPort a pty is a real serial device, so e2e tests run without hardware.
#include <string>
#include <sys/types.h>

namespace tarn::test {

class PtyPair {
public:
    // Starts socat and waits until both device links exist. On failure `ok()` is false
    // and `error()` says why; the destructor always stops socat and removes the links.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return pid_ > 0 && error_.empty(); }
    const std::string &error() const { return error_; }
    const std::string &portA() const { return a_; } // the end the program under test opens
    const std::string &portB() const { return b_; } // the end the test plays the device on
    // Stops socat now, as if the device were unplugged: both ends go away.
    void stop();

private:
    pid_t pid_ = -1;
    std::string dir_, a_, b_, error_;
};

// A raw, non-blocking file descriptor on a pty end, closed with the object.
class PtyEnd {
public:
    explicit PtyEnd(const std::string &path);
    ~PtyEnd();
    PtyEnd(const PtyEnd &) = delete;
    PtyEnd &operator=(const PtyEnd &) = delete;
    bool ok() const { return fd_ >= 0; }
    bool write(const std::string &bytes);
    // Reads until `count` bytes arrived or `timeoutMs` passed; returns what arrived, never more.
    std::string read(size_t count, int timeoutMs = 3000);

private:
    int fd_ = -1;
};

} // namespace tarn::test
