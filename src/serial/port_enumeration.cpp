/*
 * Builds the list the port combo offers. Extra_Ports_From gathers extra device paths from the
 * arguments and an environment value, Enumerate_Ports adds those that exist to the system's ports,
 * and Sort_PortNames trims, drops blanks, sorts and removes duplicates.
 */
#include "serial/port_enumeration.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

namespace tarn {

QStringList Sort_PortNames(QStringList names) {
    for (QString &n : names)
        n = n.trimmed();
    names.removeAll(QString());
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // Duplicates are matched with case, so "COM1" and "com1" both stay; the stable sort keeps
    // their first-seen order.
    names.removeDuplicates();
    return names;
}

QStringList Extra_Ports_From(const QStringList &arguments, const QString &envValue) {
    QStringList extra;
    const QString option = QStringLiteral("--extra-port");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // A trailing "--extra-port" with no value after it is ignored; {"--extra-port",
        // "/dev/pts/3", "--extra-port=/dev/pts/4"} yields both paths.
        if (arg == option && i + 1 < arguments.size())
            extra << arguments[++i];
        else if (arg.startsWith(option + u'='))
            extra << arg.mid(option.size() + 1);
    }
    // "a::b:" yields "a" and "b".
    for (const QString &entry : envValue.split(u':', Qt::SkipEmptyParts))
        extra << entry;
    return extra;
}

QStringList Enumerate_Ports(const QStringList &extraPorts) {
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    for (const QString &path : extraPorts)
        if (QFileInfo::exists(path))
            names << path;
    return Sort_PortNames(names);
}

} // namespace tarn
