#pragma once
// The file dialogs of the script page behind one seam, so that tests answer them instead
// of blocking. Message boxes go through the program's message seam (monitor/message_seam.h).
#include <QString>

class QWidget;

namespace tarn {

class ScriptFileDialogs {
public:
    virtual ~ScriptFileDialogs() = default;

    // File name chosen, or an empty string when the user cancelled. `filter` is in Qt's
    // form ("Text (*.txt);;All (*)"); `folder` may be empty (the dialog then picks one).
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter) = 0;
    // Replacing an existing file is not confirmed; no extension is added to the name.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &proposedName, const QString &filter) = 0;
};

// The real dialogs (QFileDialog).
class QtScriptFileDialogs : public ScriptFileDialogs {
public:
    QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                         const QString &proposedName, const QString &filter) override;
};

// A filter in the "caption|pattern|caption|pattern" form turned into Qt's form. Patterns
// are taken from the pattern fields; a caption that does not already end with them in
// parentheses gets them appended.
QString qtFileFilter(const QString &pipeFilter);

} // namespace tarn
