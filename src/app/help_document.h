#pragma once
// The user guide the program carries as its resource "Help_PDF": writing it next to the
// program, and the help command that opens it (with a save dialog when it is missing).
#include "i18n/language.h"

#include <QString>

class QWidget;

namespace tarn {

inline const QString kHelpResourceName = QStringLiteral("Help_PDF");
inline const QString kHelpFileName = QStringLiteral("Tarnwick_Help.PDF");

// The guide in one language: the Chinese edition is the one above; the English edition
// has a resource and files of its own, opened by the help command in English.
struct THelpEdition {
    QString resourceName;  // "Help_PDF"
    QString fileName;      // next to the program: "Tarnwick_Help.PDF"
    QString installedName; // in share/doc/tarnwick: "Tarnwick_Help.pdf"
};
THelpEdition Help_Edition(TUiLanguage language);

// Folder of the running program file, with a trailing separator.
QString programFolder();

// Resource path (":/...") of the program resource named `resName`, compared without
// regard to case; empty when the program holds no such resource.
QString findProgramResource(const QString &resName);

// If `Overwrite` is set or `FileName` does not exist: writes the bytes of the resource
// `ResName` to `FileName`; does nothing when there is no such resource. The file is
// replaced atomically, so a failed write never leaves a truncated PDF behind (which the
// start-up check would then keep forever). Write errors throw tarn::Exception.
void Extract_Resource(const QString &ResName, const QString &FileName, bool Overwrite);

// The guide an installed program carries in its documentation folder (share/doc/tarnwick
// beside the program's bin folder); empty when there is none, as in a build folder.
QString installedHelpFile(const QString &folder = programFolder(),
                          const THelpEdition &edition = Help_Edition(TUiLanguage::Chinese));

// At window creation: the help file next to the program when it is missing; any failure
// (read-only folder, full disk) is ignored silently. The English edition is written beside
// it. An installed program has its guides already and writes nothing into its bin folder.
void extractHelpFileAtStart(const QString &folder = programFolder());

// What the help command needs from the desktop; tests record instead of opening dialogs.
class HelpShell {
public:
    struct SaveRequest {
        QString title;        // "保存帮助文件"
        QString filter;       // "帮助文件(*.PDF)"
        QString proposedName; // "Tarnwick_Help.PDF"
    };
    virtual ~HelpShell() = default;
    // The chosen file, or an empty string when the user cancels.
    virtual QString chooseSaveFile(const SaveRequest &request) = 0;
    // Opens a document with the desktop's viewer; false when nothing could open it.
    virtual bool openDocument(const QString &path) = 0;
    // Tells the user something (the document could not be opened).
    virtual void tell(const QString &text) = 0;
};

// The real shell: QFileDialog and QDesktopServices.
class DesktopHelpShell : public HelpShell {
public:
    explicit DesktopHelpShell(QWidget *parent = nullptr) : parent_(parent) {}
    QString chooseSaveFile(const SaveRequest &request) override;
    bool openDocument(const QString &path) override;
    void tell(const QString &text) override;

private:
    QWidget *parent_;
};

// The help command ("帮助"), for the edition of the window's language: opens the help file
// next to the program; when it is missing,
// opens the installed guide, or else offers to save the guide elsewhere and opens what was
// saved. A chosen file that exists
// already is opened unchanged. Write errors throw tarn::Exception (for the error report).
// When no viewer opens the document, the user is told where the file is.
void runHelpCommand(HelpShell &shell, const QString &folder = programFolder());

} // namespace tarn
