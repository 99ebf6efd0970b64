/*
 * Writes traffic blocks to a capture file, either verbatim or as hex text lines made by
 * Capture_Text_Line. TTrafficCapture appends each recorded block to an in-memory buffer, which
 * Write_Out drains to the open file when the buffer reaches kFlushSize and on each timer tick;
 * stop drains it a final time. Every write failure, and the file's path vanishing, goes through
 * Fail, which drops what is buffered, closes the file and reports the reason. record has no effect
 * until start has succeeded.
 */
#include "monitor/capture.h"
#include "i18n/ui_text.h"

#include "monitor/timestamps.h"

#include <QDate>
#include <QFileInfo>

namespace tarn {

TCaptureFormat Capture_Format_For(const QString &path) {
    // Only the extension decides: "log.TXT" gives text lines, while "log.bin" or a name without an
    // extension gives raw bytes.
    return path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) ? TCaptureFormat::cfText
                                                                       : TCaptureFormat::cfRaw;
}

QByteArray Capture_Text_Line(TTrafficDirection direction, std::span<const std::uint8_t> bytes,
                             std::int64_t localMsecs) {
    static const char digits[] = "0123456789ABCDEF";
    const std::int64_t day = 24LL * 3600 * 1000;
    // Floor division, so times before 1970 fall on the previous day: -1 ms gives (-1 - 86400000 +
    // 1) / 86400000 = -1, which is 1969-12-31.
    const std::int64_t days = localMsecs >= 0 ? localMsecs / day : (localMsecs - day + 1) / day;
    const QDate date = QDate(1970, 1, 1).addDays(days);
    QByteArray line = date.toString(QStringLiteral("yyyy-MM-dd ")).toLatin1();
    line += Stamp_Text(localMsecs).toLatin1();
    line += direction == TTrafficDirection::tdReceived ? "RX" : "TX";
    const qsizetype head = line.size();
    // Each byte takes three characters (a space and two hex digits), plus two for CR LF: bytes AA
    // 55 add " AA 55\r\n", 8 characters.
    line.resize(head + static_cast<qsizetype>(bytes.size()) * 3 + 2);
    char *p = line.data() + head;
    for (const std::uint8_t b : bytes) {
        *p++ = ' ';
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
    }
    *p++ = '\r';
    *p = '\n';
    return line;
}

TTrafficCapture::TTrafficCapture(QObject *parent) : QObject(parent) {
    FTimer.setInterval(kFlushIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TTrafficCapture::Tick);
}

TTrafficCapture::~TTrafficCapture() { stop(); }

bool TTrafficCapture::start(const QString &path, TCaptureFormat format, QString &error) {
    // A capture already running is written out and closed before its file is replaced.
    stop();
    FFile.setFileName(path);
    // Unbuffered: this class gathers the blocks itself, and a failed write must show at
    // once rather than in some later flush.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = TUi::tr("无法创建捕获文件 %1：%2").arg(path, FFile.errorString());
        return false;
    }
    FPath = QFileInfo(path).absoluteFilePath();
    FFormat = format;
    FBuffer.clear();
    FWritten = 0;
    FTimer.start();
    emit runningChanged(true);
    emit sizeChanged(0);
    return true;
}

void TTrafficCapture::stop() {
    if (!FFile.isOpen())
        return;
    FTimer.stop();
    // If this final write fails, Fail has already closed the file and emitted
    // runningChanged(false), so the signals below are not sent a second time.
    const bool ok = Write_Out();
    FFile.close();
    if (ok) {
        emit sizeChanged(FWritten);
        emit runningChanged(false);
    }
}

void TTrafficCapture::record(TTrafficDirection direction, std::span<const std::uint8_t> bytes, std::int64_t localMsecs) {
    if (!FFile.isOpen())
        return;
    if (FFormat == TCaptureFormat::cfRaw)
        FBuffer.append(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    else
        FBuffer.append(Capture_Text_Line(direction, bytes, localMsecs));
    // The check follows the append, so the buffer can exceed kFlushSize by up to one block before
    // it is written.
    if (FBuffer.size() >= kFlushSize)
        Write_Out();
}

bool TTrafficCapture::Write_Out() {
    const char *data = FBuffer.constData();
    qsizetype left = FBuffer.size();
    while (left > 0) {
        // write may accept fewer bytes than asked; the loop continues from where it stopped and
        // counts only the bytes actually written.
        const qint64 n = FFile.write(data, left);
        if (n <= 0) {
            Fail(FFile.errorString());
            return false;
        }
        data += n;
        left -= n;
        FWritten += static_cast<std::uint64_t>(n);
    }
    // Cleared only after every byte is written; on failure Fail clears it instead.
    FBuffer.clear();
    return true;
}

void TTrafficCapture::Tick() {
    // A file whose folder was removed still takes writes on Linux, into nothing anyone can
    // find again: look for it once a second.
    if (!QFileInfo::exists(FPath)) {
        Fail(TUi::tr("文件已不存在（所在文件夹可能已被删除或移走）"));
        return;
    }
    if (Write_Out())
        emit sizeChanged(FWritten);
}

void TTrafficCapture::Fail(const QString &reason) {
    FTimer.stop();
    // Bytes still waiting are discarded, so size() drops back to what reached the file.
    FBuffer.clear();
    FFile.close();
    emit runningChanged(false);
    emit failed(TUi::tr("捕获已停止：无法写入 %1\r\n%2").arg(FPath, reason));
}

} // namespace tarn
