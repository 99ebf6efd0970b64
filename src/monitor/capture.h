#pragma once
// Capture to file: every block received and sent, as it happens, either as the raw bytes
// or as text lines "YYYY-MM-DD hh:mm:ss.zzz RX|TX AA 55 …". Blocks are gathered in memory
// and written at least once a second (sooner when a megabyte is waiting), so a flood costs
// a write now and then and nothing is left behind. A failed write, or the file's folder
// disappearing, stops the capture and says why; the port is never touched.
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <span>

namespace tarn {

enum class TCaptureFormat { cfRaw, cfText };
enum class TTrafficDirection { tdReceived, tdSent };

// ".txt" (any case) captures text lines, anything else the raw bytes.
TCaptureFormat Capture_Format_For(const QString &path);

// One text line of the capture, CR LF at its end.
QByteArray Capture_Text_Line(TTrafficDirection direction, std::span<const std::uint8_t> bytes,
                             std::int64_t localMsecs);

class TTrafficCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 1000;
    static constexpr qsizetype kFlushSize = 1 << 20;

    explicit TTrafficCapture(QObject *parent = nullptr);
    ~TTrafficCapture() override;

    // Starts a capture into `path`, replacing the file. False with `error` when it cannot
    // be created.
    bool start(const QString &path, TCaptureFormat format, QString &error);
    // Writes what is waiting and closes the file.
    void stop();
    bool running() const { return FFile.isOpen(); }
    QString path() const { return FPath; }
    // Bytes in the file, counting what is still waiting to be written.
    std::uint64_t size() const { return FWritten + static_cast<std::uint64_t>(FBuffer.size()); }

    // `localMsecs`: the block's local time, for text lines.
    void record(TTrafficDirection direction, std::span<const std::uint8_t> bytes, std::int64_t localMsecs);

signals:
    void sizeChanged(quint64 bytes);
    void runningChanged(bool running);
    // The capture stopped on an error; the text says what happened, for the user.
    void failed(const QString &message);

private:
    bool Write_Out();
    void Fail(const QString &reason);
    void Tick();

    QFile FFile;
    QString FPath;
    TCaptureFormat FFormat = TCaptureFormat::cfRaw;
    QByteArray FBuffer;
    std::uint64_t FWritten = 0;
    QTimer FTimer;
};

} // namespace tarn
