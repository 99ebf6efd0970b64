/*
 * Plays both sides of a serial port for tests, recording applied settings, opens, closes and
 * written chunks in public members the test inspects. Outgoing bytes take one of two paths. write
 * records them at once. submit queues them in FPending, and they are recorded only as drain
 * releases them, immediately unless stalled is set. Incoming bytes from receive wait in FIncoming
 * until read takes them, and close empties both queues.
 */
#include "serial/fake_com_port.h"

#include <algorithm>

namespace tarn::test {

void FakeComPort::setSettings(const TComPortSettings &settings) {
    FSettings = settings;
    // Settings are recorded on every call, whether or not the port is open.
    settingsApplied.push_back(settings);
}

void FakeComPort::open() {
    // A second open is a no-op. It records nothing and emits nothing, and since it returns before
    // refuseOpen is checked, it cannot throw.
    if (FOpen)
        return;
    if (refuseOpen)
        throw EComPort(refuseOpen->toStdU16String());
    FOpen = true;
    FLost = false;
    settingsAtOpen.push_back(FSettings);
    emit connectedChanged(true);
}

void FakeComPort::close() {
    // The count includes refused calls and calls on a closed port. A refused close throws before
    // the state changes, so the port stays open.
    ++closeCount;
    if (refuseClose)
        throw EComPort(refuseClose->toStdU16String());
    if (!FOpen)
        return;
    FOpen = false;
    FIncoming.clear();
    FPending.clear();
    emit connectedChanged(false);
}

std::size_t FakeComPort::write(const TBytes &bytes) {
    if (!FOpen)
        throw EComPort(u"Port is not open");
    // Each true emitted here is matched by a false before the call returns or throws. loseOnWrite
    // is checked before failWrite, and it reports the loss before throwing.
    emit writingChanged(true);
    if (loseOnWrite) {
        emit writingChanged(false);
        Report_Lost(*loseOnWrite);
        throw EComPort(loseOnWrite->toStdU16String());
    }
    if (failWrite) {
        emit writingChanged(false);
        throw EComPort(failWrite->toStdU16String());
    }
    written.push_back(bytes);
    emit writingChanged(false);
    return bytes.size();
}

void FakeComPort::submit(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return;
    // When closed or set to fail, submit goes through write so it throws exactly as a blocking
    // write would.
    if (!FOpen || loseOnWrite || failWrite) {
        write(TBytes(bytes.begin(), bytes.end())); // throws as a blocking write would
        return;
    }
    FPending.insert(FPending.end(), bytes.begin(), bytes.end());
    if (!stalled)
        drain(FPending.size());
}

void FakeComPort::drain(std::size_t count) {
    // The count is clamped to what is queued, so drain(5) with 3 pending releases 3. Zero releases
    // nothing and emits no signal.
    count = std::min(count, FPending.size());
    if (count == 0)
        return;
    TBytes out(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(count));
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(count));
    written.push_back(out);
    emit bytesWritten(static_cast<qint64>(count));
}

void FakeComPort::failPending(const QString &message) {
    FPending.clear();
    emit writeFailed(message);
}

TBytes FakeComPort::read(int count) {
    emit readingChanged(true);
    TBytes out;
    // Takes at most count bytes in arrival order. A count of zero or less returns empty but still
    // emits the readingChanged pair.
    while (count-- > 0 && !FIncoming.empty()) {
        out.push_back(FIncoming.front());
        FIncoming.pop_front();
    }
    emit readingChanged(false);
    return out;
}

void FakeComPort::receive(const TBytes &bytes) {
    FIncoming.insert(FIncoming.end(), bytes.begin(), bytes.end());
    // The signal carries the total now queued, not only the bytes just added.
    emit rxChar(static_cast<int>(FIncoming.size()));
}

void FakeComPort::pull(const QString &message) { Report_Lost(message); }

} // namespace tarn::test
