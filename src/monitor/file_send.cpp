/*
 * Reads a whole file into memory and queues it on a TSendPath under a window-modal progress dialog
 * scaled 0..1000. Start wires the job's end callback to Ended and its progress callback to
 * Progress. Ended hides the dialog and schedules both objects for deletion. Cancel in the dialog
 * asks the writer to cancel the job by its id.
 */
#include "monitor/file_send.h"
#include "i18n/ui_text.h"

#include "codec/exception.h"

#include <QFile>
#include <QProgressDialog>
#include <QWidget>

namespace tarn {

namespace {

TBytes Read_Whole_File(const QString &fileName) {
    QFile file(fileName);
    // Built at throw time so errorString() describes the call that failed.
    auto failure = [&] {
        return Exception((TUi::tr("无法读取文件 ") + fileName + QStringLiteral(": ") + file.errorString())
                             .toStdU16String());
    };
    if (!file.open(QIODevice::ReadOnly))
        throw failure();
    const QByteArray content = file.readAll();
    // readAll() can stop early, so the device error is checked, not just the returned data.
    if (file.error() != QFileDevice::NoError)
        throw failure();
    const auto *data = reinterpret_cast<const std::uint8_t *>(content.constData());
    return TBytes(data, data + content.size());
}

} // namespace

TFileSend::TFileSend(QWidget *parent, std::size_t total) : QObject(parent), FTotal(total) {
    FDialog = new QProgressDialog(TUi::tr("正在发送文件..."), TUi::tr("取消"), 0, 1000, parent);
    FDialog->setObjectName(QStringLiteral("FileSendProgress"));
    FDialog->setWindowTitle(TUi::tr("发送文件"));
    FDialog->setWindowModality(Qt::WindowModal);
    // Reaching 1000 neither resets nor closes the dialog; only Ended hides it.
    FDialog->setAutoReset(false);
    FDialog->setAutoClose(false);
    FDialog->setMinimumDuration(kShowAfterMs);
    FDialog->setValue(0);
}

TFileSend *TFileSend::Start(QWidget *parent, TSendPath &path, const QString &fileName) {
    TBytes bytes = Read_Whole_File(fileName);
    auto *send = new TFileSend(parent, bytes.size());
    const TPortWriter::TJobId id = path.send(
        std::move(bytes), TSendEcho::seHexLines, {}, true, [send](auto, std::size_t, std::size_t) { send->Ended(); },
        [send](std::size_t sent) { send->Progress(sent); });
    // FOver set means Ended already ran inside send(), so there is nothing left to wire.
    if (send->FOver) {
        delete send;
        return nullptr;
    }
    TPortWriter *writer = &path.writer();
    // send as context drops the connection when send is deleted.
    connect(send->FDialog, &QProgressDialog::canceled, send, [writer, id] { writer->cancel(id); });
    // A failure ends the send for the user at once (its report says how far it got);
    // bytes the port still holds are counted and echoed if the device takes them later.
    connect(writer, &TPortWriter::failed, send, [send] { send->FDialog->hide(); });
    return send;
}

void TFileSend::Progress(std::size_t sent) {
    FDialog->setLabelText(TUi::tr("已发送 %1 / %2 字节").arg(sent).arg(FTotal));
    // e.g. 500 of 2000 bytes gives 250; an empty file shows full.
    FDialog->setValue(FTotal == 0 ? 1000 : static_cast<int>(sent * 1000 / FTotal));
}

void TFileSend::Ended() {
    FOver = true;
    FDialog->hide();
    FDialog->deleteLater();
    // deleteLater, as Ended runs inside a writer callback and must outlive it.
    deleteLater();
}

} // namespace tarn
