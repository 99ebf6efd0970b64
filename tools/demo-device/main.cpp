// tarnwick-demo-device: a virtual serial device on one end of a pty pair, so the tool
// shows traffic without hardware. Usage: tarnwick-demo-device PATH [PERIOD_MS]
#include "demo_protocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t gStop = 0;
void On_Signal(int) { gStop = 1; }

// Nobody may be listening on the other end yet: a frame that does not fit is dropped
// rather than blocking the device.
void Send(int fd, const tarn::demo::Frame &frame) {
    const ssize_t n = ::write(fd, frame.data(), frame.size());
    (void)n;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DEVICE [PERIOD_MS]\n", argv[0]);
        return 2;
    }
    const int period = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1000;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "demo-device: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    std::signal(SIGINT, On_Signal);
    std::signal(SIGTERM, On_Signal);

    tarn::demo::DemoDevice device;
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + std::chrono::milliseconds(period);
    while (!gStop) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait > 0 ? static_cast<int>(wait) : 0);
        if (ready > 0 && (p.revents & POLLIN)) {
            std::uint8_t buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i)
                for (const auto &frame : device.Answer(buf[i]))
                    Send(fd, frame);
        } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) {
            break; // socat stopped: there is nobody left to talk to
        }
        if (Clock::now() >= next) {
            if (!device.paused())
                Send(fd, device.Next_Reading());
            next += std::chrono::milliseconds(period);
        }
    }
    ::close(fd);
    return 0;
}
