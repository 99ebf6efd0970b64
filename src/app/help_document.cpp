/*
 * Writes the guide PDF carried as a program resource out to a file, and runs the help command that
 * opens it. Resources are looked up in the Qt resource root, first by exact name and then ignoring
 * case, and Extract_Resource copies one to disk through QSaveFile. At start-up both language
 * editions are written beside the program unless the installed Chinese guide is found. The help
 * command picks the edition for the current language and tries three sources in order: the file
 * beside the program, the installed guide, then a file the user chooses to save. Dialogs, opening
 * documents and messages all go through a HelpShell, which DesktopHelpShell implements with real
 * Qt dialogs.
 */
#include "app/help_document.h"
#include "i18n/ui_text.h"

#include "codec/exception.h"
#include "monitor/message_seam.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace tarn {

namespace {

// Converts to the UTF-16 string that tarn::Exception carries.
UString toU(const QString &s) { return s.toStdU16String(); }

} // namespace

QString programFolder() {
    // The trailing '/' lets callers append a file name directly, so "/opt/t/bin" becomes
    // "/opt/t/bin/".
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
}

QString findProgramResource(const QString &resName) {
    // An empty name would otherwise turn into ":/", the resource root itself.
    if (resName.isEmpty()) return {};
    const QString exact = QStringLiteral(":/") + resName;
    // An exact hit needs no listing of the root.
    if (QFileInfo(exact).isFile()) return exact;
    const QDir root(QStringLiteral(":/"));
    // Only files directly in the root are searched, not subfolders. The first entry equal to
    // resName regardless of case wins, so "help_pdf" finds "Help_PDF".
    for (const QString &entry : root.entryList(QDir::Files))
        if (entry.compare(resName, Qt::CaseInsensitive) == 0) return QStringLiteral(":/") + entry;
    return {};
}

void Extract_Resource(const QString &ResName, const QString &FileName, bool Overwrite) {
    // Without Overwrite, any existing file is kept whatever its content, even one that is empty.
    if (!Overwrite && QFileInfo::exists(FileName)) return;
    const QString resource = findProgramResource(ResName);
    // A missing resource is not an error here; callers find out by checking whether the file
    // exists afterwards.
    if (resource.isEmpty()) return;

    QFile in(resource);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(toU(QStringLiteral("Cannot read resource \"%1\". %2").arg(ResName, in.errorString())));
    QSaveFile out(FileName);
    // The target is replaced only by commit(), after every byte read has been written. On any
    // earlier failure the temporary file is dropped and the old target, if any, stays untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() || !out.commit())
        throw Exception(toU(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(FileName), out.errorString())));
}

THelpEdition Help_Edition(TUiLanguage language) {
    // Only English has names of its own; every other language gets the Chinese edition built from
    // the header constants.
    if (language == TUiLanguage::English)
        return {QStringLiteral("Help_PDF_en"), QStringLiteral("Tarnwick_Help_en.PDF"),
                QStringLiteral("Tarnwick_Help_en.pdf")};
    return {kHelpResourceName, kHelpFileName, QStringLiteral("Tarnwick_Help.pdf")};
}

QString installedHelpFile(const QString &folder, const THelpEdition &edition) {
#ifdef TARN_HELP_DOC_FROM_BIN
    // The build-time fragment is appended to the program folder, and cleanPath folds any ".." in
    // it, so a "bin/" folder plus "../share/..." resolves beside bin.
    const QString path =
        QDir::cleanPath(folder + QStringLiteral(TARN_HELP_DOC_FROM_BIN "/") + edition.installedName);
    if (QFileInfo(path).isFile()) return path;
#else
    // Builds without the macro never have an installed guide.
    Q_UNUSED(folder);
    Q_UNUSED(edition);
#endif
    return {};
}

void extractHelpFileAtStart(const QString &folder) {
    // Only the default, Chinese, edition is checked; when it is installed, neither edition is
    // written.
    if (!installedHelpFile(folder).isEmpty()) return;
    for (TUiLanguage language : {TUiLanguage::Chinese, TUiLanguage::English}) {
        const THelpEdition edition = Help_Edition(language);
        try {
            // Each edition is tried on its own, so a failure writing one does not skip the other.
            Extract_Resource(edition.resourceName, folder + edition.fileName, false);
        } catch (const Exception &) {
            // A program folder that cannot be written must not stop the program starting.
        }
    }
}

QString DesktopHelpShell::chooseSaveFile(const SaveRequest &request) {
    QFileDialog dialog(parent_, request.title, QString(), request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file is opened, never replaced, so there is nothing to confirm.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(request.proposedName);
    // A cancelled dialog or an empty selection both give an empty path, which the help command
    // treats as "nothing saved".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// Returns false when the desktop has no handler for PDF files.
bool DesktopHelpShell::openDocument(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void DesktopHelpShell::tell(const QString &text) {
    Show_Message(parent_, text, TUi::tr("提示"), TMsgDlgType::mtWarning);
}

namespace {

void openOrTell(HelpShell &shell, const QString &path) {
    // The message gives the path in native separators so the user can find the file by hand.
    if (!shell.openDocument(path))
        shell.tell(TUi::tr("无法打开帮助文件：系统中没有可以打开 PDF 文件的程序。请安装 PDF 阅读器后再试。\r\n帮助文件在：%1")
                       .arg(QDir::toNativeSeparators(path)));
}

} // namespace

void runHelpCommand(HelpShell &shell, const QString &folder) {
    // The edition follows the interface language at the moment the command runs, not the language
    // at start-up.
    const THelpEdition edition = Help_Edition(Current_Language());
    const QString helpFile = folder + edition.fileName;
    if (!QFileInfo::exists(helpFile)) {
        const QString installed = installedHelpFile(folder, edition);
        if (!installed.isEmpty()) {
            // The installed guide is opened directly and the command ends without falling back to
            // a save dialog.
            shell.openDocument(installed);
            return;
        }
        const QString chosen = shell.chooseSaveFile(
            {TUi::tr("保存帮助文件"), TUi::tr("帮助文件(*.PDF)"), edition.fileName});
        if (!chosen.isEmpty()) {
            // Overwrite is false, so a chosen file that already exists is opened as it is; write
            // errors throw out of the command.
            Extract_Resource(edition.resourceName, chosen, false);
            // The existence check also covers a missing resource, which Extract_Resource passes
            // over silently.
            if (QFileInfo::exists(chosen)) {
                openOrTell(shell, chosen);
                return;
            }
        }
    }
    // Reached when the file beside the program existed from the start, or when the save was
    // cancelled or wrote nothing; with no file, nothing happens.
    if (QFileInfo::exists(helpFile)) openOrTell(shell, helpFile);
}

} // namespace tarn
