/*
 * Implements the script file dialogs over QFileDialog and turns pipe-form filters into Qt's ";;"
 * form.
 */
#include "scripting/script_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace tarn {

QString QtScriptFileDialogs::openFileName(QWidget *parent, const QString &title, const QString &folder,
                                          const QString &filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString QtScriptFileDialogs::saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                          const QString &proposedName, const QString &filter) {
    // Joining the name to the folder opens the save dialog in that folder with the name filled in.
    // With an empty folder the name goes alone, and the dialog picks the folder.
    const QString start = folder.isEmpty() ? proposedName : QDir(folder).filePath(proposedName);
    return QFileDialog::getSaveFileName(parent, title, start, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString qtFileFilter(const QString &pipeFilter) {
    const QStringList fields = pipeFilter.split(u'|');
    QStringList entries;
    // Fields are read in caption and pattern pairs, and a trailing caption without a pattern is
    // dropped. "Text|*.txt;*.log" becomes "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        QString caption = fields[i];
        const QString patterns = fields[i + 1].trimmed().replace(u';', u' ');
        if (!caption.endsWith(u'(' + patterns + u')'))
            caption += QStringLiteral(" (") + patterns + u')';
        entries << caption;
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace tarn

