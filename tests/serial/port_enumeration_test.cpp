/*
 * Tests the port-list helpers: sorting names, collecting extra port paths from the command line
 * and the environment, and enumerating ports with extra paths merged into the system's list.
 */
#include "serial/port_enumeration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(PortEnumeration, SortsByNameWithoutRegardToCase) {
    // Names are trimmed, and empty names and duplicates are dropped. They sort as text ignoring
    // case, so COM10 comes before COM2.
    EXPECT_EQ(Sort_PortNames({"COM2", "COM10", "com1", " COM3 ", "", "COM2"}),
              (QStringList{"com1", "COM10", "COM2", "COM3"}));
}

TEST(PortEnumeration, ExtraPortsFromArgumentsAndEnvironment) {
    // Both the "--extra-port path" and "--extra-port=path" forms count, and a trailing flag with
    // no value adds nothing. The environment list is split on colons with empty parts skipped.
    const QStringList args{"tarnwick", "--extra-port", "/tmp/a", "--other", "--extra-port=/tmp/b", "--extra-port"};
    EXPECT_EQ(Extra_Ports_From(args, "/tmp/c::/tmp/d"), (QStringList{"/tmp/a", "/tmp/b", "/tmp/c", "/tmp/d"}));
    EXPECT_TRUE(Extra_Ports_From({"tarnwick"}, "").isEmpty());
}

TEST(PortEnumeration, ListsExtraPortsThatExistAmongTheSystemsSorted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString two = dir.filePath("COM2"), ten = dir.filePath("COM10");
    for (const QString &path : {two, ten}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Of the extra paths, only those that exist are listed. The result must already be in
    // Sort_PortNames order.
    const QStringList ports = Enumerate_Ports({two, dir.filePath("missing"), ten});
    EXPECT_FALSE(ports.contains(dir.filePath("missing")));
    const auto i10 = ports.indexOf(ten), i2 = ports.indexOf(two);
    ASSERT_GE(i10, 0);
    ASSERT_GE(i2, 0);
    EXPECT_LT(i10, i2);
    EXPECT_EQ(ports, Sort_PortNames(ports));
}

} // namespace
} // namespace tarn
