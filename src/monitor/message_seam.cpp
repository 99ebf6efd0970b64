/*
 * Sends every message box and text prompt through one replaceable global object. gSeam starts at a
 * dialog-backed implementation, and Set_Message_Seam swaps it, with nullptr restoring the default.
 * TRecordingMessageSeam installs itself on construction and puts back the previous seam on
 * destruction. It logs each call and answers with preset replies, so nested recorders must end in
 * reverse order of creation.
 */
#include "monitor/message_seam.h"

#include <QInputDialog>

namespace tarn {

namespace {

class TDialogSeam : public TMessageSeam {
public:
    QMessageBox::StandardButton messageBox(QWidget *parent, const QString &text, const QString &caption,
                                           TMsgDlgType type, QMessageBox::StandardButtons buttons) override {
        // Information unless the type maps to another icon.
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (type) {
        case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
        case TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
        case TMsgDlgType::mtInformation: icon = QMessageBox::Information; break;
        case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
        }
        QMessageBox box(icon, caption, text, buttons, parent);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    bool inputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value) override {
        bool ok = false;
        const QString answer = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
        // On cancel value is left alone, so the caller keeps its proposal.
        if (ok)
            value = answer;
        return ok;
    }
};

TDialogSeam gDialogs;
// The default seam lives for the whole program, so resetting to it never dangles.
TMessageSeam *gSeam = &gDialogs;

} // namespace

TMessageSeam &Message_Seam() { return *gSeam; }

void Set_Message_Seam(TMessageSeam *seam) { gSeam = seam ? seam : &gDialogs; }

QMessageBox::StandardButton Show_Message(QWidget *parent, const QString &text, const QString &caption,
                                         TMsgDlgType type, QMessageBox::StandardButtons buttons) {
    return Message_Seam().messageBox(parent, text, caption, type, buttons);
}

// The seam in force is saved before this one replaces it, so the destructor can put it back.
TRecordingMessageSeam::TRecordingMessageSeam() : FPrevious(&Message_Seam()) { Set_Message_Seam(this); }

TRecordingMessageSeam::~TRecordingMessageSeam() { Set_Message_Seam(FPrevious); }

QMessageBox::StandardButton TRecordingMessageSeam::messageBox(QWidget *, const QString &text,
                                                              const QString &caption, TMsgDlgType type,
                                                              QMessageBox::StandardButtons) {
    records.push_back({text, caption, type});
    return answer;
}

bool TRecordingMessageSeam::inputQuery(QWidget *, const QString &caption, const QString &prompt,
                                       QString &value) {
    // The prompt goes in the text field with the confirmation type, so tests see queries in the
    // same list as boxes.
    records.push_back({prompt, caption, TMsgDlgType::mtConfirmation});
    // A rejected query leaves value as proposed, as the real dialog does.
    if (inputAccepted)
        value = inputAnswer;
    return inputAccepted;
}

} // namespace tarn
