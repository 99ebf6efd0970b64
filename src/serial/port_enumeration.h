#pragma once
// The ports offered in the port combo: the system's serial devices plus extra device
// paths given on the command line or in TARNWICK_EXTRA_PORTS (pty pairs, the demo device).
#include <QStringList>

namespace tarn {

// Sorted as text without regard to case (so COM10 comes before COM2), duplicates removed.
QStringList Sort_PortNames(QStringList names);

// `--extra-port PATH` (repeatable, also `--extra-port=PATH`) from the arguments, then the
// colon-separated entries of `envValue`; empty entries are skipped.
QStringList Extra_Ports_From(const QStringList &arguments, const QString &envValue);

// The system's ports (their device paths) plus the extra ports that exist, sorted.
QStringList Enumerate_Ports(const QStringList &extraPorts);

} // namespace tarn
