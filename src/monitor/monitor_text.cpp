/*
 * Provides what the monitor's commands make of its text: a hex selection decoded into an
 * information-box message, a proposed file name built from a time, and the pane's whole text
 * written to a file. Save_Monitor_Text reads the pane one line at a time into a UTF-16 batch. It
 * encodes and writes each batch once it is full, and commits the file only after the last batch.
 */
#include "monitor/monitor_text.h"
#include "i18n/ui_text.h"

#include "codec/ansi.h"
#include "codec/exception.h"
#include "codec/hex_codec.h"
#include "monitor/monitor_pane.h"

#include <QSaveFile>

namespace tarn {

QString Show_As_Text_Message(const QString &selection, TTextCoding coding) {
    QString hex = selection;
    UString decoded;
    QString label;
    switch (coding) {
    case TTextCoding::tcANSI:
        // The pane separates selected lines by a lone CR, so ANSI reads across lines.
        hex.replace(u'\r', u' ');
        decoded = HEXStr_To_ANSIStr(hex.toStdU16String());
        label = TUi::tr("对应ANSI字符串: ");
        break;
    case TTextCoding::tcUnicode:
        hex.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        decoded = HEXStr_To_UnicodeStr(hex.toStdU16String());
        label = TUi::tr("对应Unicode字符串: ");
        break;
    case TTextCoding::tcUTF8:
        hex.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        decoded = HEXStr_To_UTF8Str(hex.toStdU16String());
        label = TUi::tr("对应UTF8字符串: ");
        break;
    }
    // The box ends at the first NUL, which is where undecodable pairs begin.
    if (const auto nul = decoded.find(u'\0'); nul != UString::npos)
        decoded.resize(nul);
    return TUi::tr("HEX字节: ") + selection + QStringLiteral("\r\n") + label +
           QString::fromStdU16String(decoded);
}

QString Saved_Data_Name(const QDateTime &when) {
    return QStringLiteral("Tarnco_") + when.toString(QStringLiteral("yyyy_MM_dd_HHmm"));
}

void Save_Monitor_Text(const TMonitorPane &pane, const QString &path) {
    // QSaveFile replaces the old file only once the new one is complete.
    QSaveFile file(path);
    // The message carries QSaveFile's own error text. Since the file is then never committed, a
    // throw leaves any old file at path as it was.
    auto fail = [&] {
        throw Exception((TUi::tr("无法保存文件 ") + path + QStringLiteral(": ") + file.errorString())
                            .toStdU16String());
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    // A batch is 262144 UTF-16 units. It is written once it reaches that size, so the line that
    // fills it can carry it a little past.
    constexpr qsizetype kBatch = 1 << 18;
    UString batch;
    auto write = [&] {
        const TBytes bytes = ansiEncode(batch);
        if (file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
            fail();
        batch.clear();
    };
    for (qsizetype i = 0; i < pane.lineCount(); ++i) {
        batch += pane.lineText(i).toStdU16String();
        batch += u"\r\n";
        if (static_cast<qsizetype>(batch.size()) >= kBatch)
            write();
    }
    // Flushes whatever is left, a partial or empty batch, before the commit.
    write();
    if (!file.commit())
        fail();
}

} // namespace tarn
