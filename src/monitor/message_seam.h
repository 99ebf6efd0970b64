#pragma once
// Every message box and input query of the program goes through here, so tests can record
// them instead of blocking on a modal dialog. By default QMessageBox / QInputDialog.
#include <QMessageBox>
#include <QString>
#include <vector>

class QWidget;

namespace tarn {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

class TMessageSeam {
public:
    virtual ~TMessageSeam() = default;
    virtual QMessageBox::StandardButton messageBox(QWidget *parent, const QString &text,
                                                   const QString &caption, TMsgDlgType type,
                                                   QMessageBox::StandardButtons buttons) = 0;
    // False when cancelled; `value` holds the proposal on entry and the answer on exit.
    virtual bool inputQuery(QWidget *parent, const QString &caption, const QString &prompt,
                            QString &value) = 0;
};

// The seam in force; installing nullptr restores the real dialogs.
TMessageSeam &Message_Seam();
void Set_Message_Seam(TMessageSeam *seam);

QMessageBox::StandardButton Show_Message(QWidget *parent, const QString &text, const QString &caption,
                                         TMsgDlgType type,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Records every box and answers with preset replies; installs itself for its lifetime.
class TRecordingMessageSeam : public TMessageSeam {
public:
    struct Record {
        QString text;
        QString caption;
        TMsgDlgType type;
    };
    TRecordingMessageSeam();
    ~TRecordingMessageSeam() override;

    QMessageBox::StandardButton messageBox(QWidget *parent, const QString &text, const QString &caption,
                                           TMsgDlgType type, QMessageBox::StandardButtons buttons) override;
    bool inputQuery(QWidget *parent, const QString &caption, const QString &prompt,
                    QString &value) override;

    std::vector<Record> records;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    bool inputAccepted = false;
    QString inputAnswer;

private:
    TMessageSeam *FPrevious;
};

} // namespace tarn
