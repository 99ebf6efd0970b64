/*
 * Turns SIGINT, SIGTERM and SIGHUP into Qt `received` signals through a pipe shared at file scope.
 * The handler sets a flag and writes the signal number as one byte to the pipe's write end. A
 * socket notifier on the read end emits it from the event loop. `HoldUntilHandled` blocks the
 * signals before the constructor unblocks them, and the destructor restores the saved handlers.
 */
#include "cli/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarn::cli {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_arrived = 0;
struct sigaction g_oldInt, g_oldTerm, g_oldHup;

void onSignal(int signal)
{
    // The interrupted code may be reading errno, and the write below can change it.
    const int saved = errno;
    g_arrived = 1;
    const unsigned char code = static_cast<unsigned char>(signal);
    // The write end is non-blocking, so a full pipe drops the byte instead of hanging the handler,
    // and `g_arrived` still records it.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &code, 1);
    errno = saved;
}

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void TTerminationSignals::HoldUntilHandled()
{
    const sigset_t set = terminationSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

TTerminationSignals::TTerminationSignals(QObject *parent) : QObject(parent)
{
    const sigset_t set = terminationSet();
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        sigprocmask(SIG_UNBLOCK, &set, nullptr); // the default action then, rather than none
        return;
    }
    g_arrived = 0;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &g_oldInt);
    sigaction(SIGTERM, &sa, &g_oldTerm);
    // A hang-up (the ssh session to a rig closed) ends in order too, unless the program was
    // started to ignore it (nohup).
    sigaction(SIGHUP, nullptr, &g_oldHup);
    if (g_oldHup.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &sa, nullptr);
    // A signal held since start-up is handled now.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    FNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        unsigned char code = 0;
        // Reads until the non-blocking pipe is empty, so each queued signal emits once.
        while (::read(g_pipe[0], &code, 1) == 1)
            emit received(code);
    });
}

TTerminationSignals::~TTerminationSignals()
{
    // A failed `pipe2` left no handlers installed to restore.
    if (g_pipe[0] < 0)
        return;
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    sigaction(SIGHUP, &g_oldHup, nullptr);
    delete FNotifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    // Reset so a later instance starts fresh.
    g_pipe[0] = g_pipe[1] = -1;
}

bool TTerminationSignals::arrived() const
{
    return g_arrived != 0;
}

} // namespace tarn::cli
