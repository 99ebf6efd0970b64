#pragma once
// For tests with a Qt event loop (gui and e2e labels only).
#include <QCoreApplication>
#include <QElapsedTimer>

namespace tarn::test {

// Runs the event loop until `done` holds or the time is up; returns whether it holds.
template <typename Pred> bool Wait_For(Pred done, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace tarn::test
