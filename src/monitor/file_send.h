#pragma once
// "发送文件": a whole file queued on the send path under a progress dialog. Nothing waits
// on the port, so the window keeps painting and the dialog's Cancel keeps working however
// slowly the device reads; the dialog closes when the send ends.
#include "monitor/send_path.h"

#include <QObject>
#include <QString>

class QProgressDialog;
class QWidget;

namespace tarn {

class TFileSend : public QObject {
    Q_OBJECT
public:
    // Reads the file (throws tarn::Exception with the file name and the reason when it
    // cannot) and starts sending it; the object belongs to `parent` and goes when the send
    // ends. Returns nullptr when the send was over before this returned.
    static TFileSend *Start(QWidget *parent, TSendPath &path, const QString &fileName);

    QProgressDialog *dialog() const { return FDialog; }
    // The dialog appears only for a send that lasts longer than this.
    static constexpr int kShowAfterMs = 400;

private:
    TFileSend(QWidget *parent, std::size_t total);
    void Progress(std::size_t sent);
    void Ended();

    QProgressDialog *FDialog = nullptr;
    std::size_t FTotal = 0;
    bool FOver = false;
};

} // namespace tarn
