// Writing the embedded guide next to the program and the help command's dialog flow.
#include "app/help_document.h"
#include "codec/exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace tarn {
namespace {

// Gives an empty array for a missing or unreadable file, so comparing against a missing file
// compares against empty bytes.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    // An ASSERT inside a void helper ends only this helper, not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The bytes of the embedded guide, or empty if no resource is found.
QByteArray helpResource() { return readFile(findProgramResource(kHelpResourceName)); }

// Resource lookup ignores case, and an unknown name gives an empty path.
TEST(HelpResource, IsARealPdfFoundWithoutRegardToCase) {
    for (const char *name : {"Help_PDF", "help_pdf", "HELP_PDF"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(findProgramResource(QString::fromLatin1(name)).isEmpty());
    }
    EXPECT_TRUE(findProgramResource(QStringLiteral("No_Such_Resource")).isEmpty());

    const QByteArray pdf = helpResource();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // A guide of many pages with an embedded CJK font, not an empty shell.
    EXPECT_GT(pdf.size(), 100 * 1024);
    // Counts page objects: "/Type /Page" not followed by "s", which leaves out the "/Pages" tree
    // nodes. fromLatin1 maps each byte to one character, so binary streams cannot break the match.
    const auto pages = QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)")).globalMatch(QString::fromLatin1(pdf));
    int pageCount = 0;
    for (auto it = pages; it.hasNext(); it.next()) ++pageCount;
    EXPECT_GE(pageCount, 10);
}

// Extract_Resource(name, path, overwrite) writes when the file is missing, or when overwrite is
// true. An unknown resource writes nothing, even with overwrite set.
TEST(ExtractResource, WritesOnlyWhenMissingOrOverwriting) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    const QByteArray pdf = helpResource();

    Extract_Resource(QStringLiteral("help_pdf"), file, false);
    EXPECT_EQ(readFile(file), pdf) << "missing file is written";

    writeFile(file, "mine");
    Extract_Resource(kHelpResourceName, file, false);
    EXPECT_EQ(readFile(file), "mine") << "existing file kept";

    Extract_Resource(kHelpResourceName, file, true);
    EXPECT_EQ(readFile(file), pdf) << "overwrite replaces";

    const QString other = dir.filePath(QStringLiteral("none.pdf"));
    Extract_Resource(QStringLiteral("No_Such_Resource"), other, true);
    EXPECT_FALSE(QFile::exists(other)) << "no resource, no file";
}

// A missing parent folder throws an Exception whose message starts with "Cannot create file", and
// leaves no partial file behind.
TEST(ExtractResource, WriteErrorsRaiseAndLeaveNoFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("missing-folder/out.pdf"));
    try {
        Extract_Resource(kHelpResourceName, file, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(QString::fromStdU16String(e.message()).startsWith(QStringLiteral("Cannot create file \"")));
    }
    EXPECT_FALSE(QFile::exists(file));
}

// Start-up extraction writes the guide only when it is absent, keeps an existing file, and
// swallows failures such as a folder that does not exist. Each folder passed here ends in a slash.
TEST(ExtractHelpFileAtStart, WritesOnceAndNeverReports) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    extractHelpFileAtStart(folder);
    EXPECT_EQ(readFile(folder + QStringLiteral("Tarnwick_Help.PDF")), helpResource());

    writeFile(folder + QStringLiteral("Tarnwick_Help.PDF"), "old");
    extractHelpFileAtStart(folder);
    EXPECT_EQ(readFile(folder + QStringLiteral("Tarnwick_Help.PDF")), "old");

    EXPECT_NO_THROW(extractHelpFileAtStart(dir.path() + QStringLiteral("/not/there/")));
}

// Records the dialog requests and the opened documents; answers with a fixed choice.
struct RecordingShell : HelpShell {
    QString answer;
    std::vector<SaveRequest> asked;
    QStringList opened;
    // Records each request and returns the fixed answer. An empty answer acts as a cancelled
    // dialog.
    QString chooseSaveFile(const SaveRequest &r) override {
        asked.push_back(r);
        return answer;
    }
    bool viewerInstalled = true;
    QStringList told;
    // Returning false means no viewer could open the document, which should make runHelpCommand
    // call tell.
    bool openDocument(const QString &path) override {
        opened << path;
        return viewerInstalled;
    }
    void tell(const QString &text) override { told << text; }
};

// programDir stands for the program's folder, and elsewhere for a place the user picks in the save
// dialog. Both are removed when each test ends.
class HelpCommand : public ::testing::Test {
protected:
    QTemporaryDir programDir, elsewhere;
    QString folder() const { return programDir.path() + QLatin1Char('/'); }
    QString helpFile() const { return folder() + QStringLiteral("Tarnwick_Help.PDF"); }
    RecordingShell shell;
};

// An existing guide next to the program is opened as it is: no dialog, no rewrite.
TEST_F(HelpCommand, OpensTheFileNextToTheProgramWithoutAsking) {
    writeFile(helpFile(), "present");
    runHelpCommand(shell, folder());
    EXPECT_TRUE(shell.asked.empty());
    EXPECT_EQ(shell.opened, QStringList{helpFile()});
    EXPECT_EQ(readFile(helpFile()), "present");
}

// When opening fails, exactly one message names the file in native separators. A later successful
// open adds no message.
TEST_F(HelpCommand, WithoutAViewerTheUserIsToldWhereTheFileIs) {
    writeFile(helpFile(), "present");
    shell.viewerInstalled = false;
    runHelpCommand(shell, folder());
    ASSERT_EQ(shell.told.size(), 1);
    EXPECT_TRUE(shell.told[0].contains(QStringLiteral("没有可以打开 PDF 文件的程序"))) << shell.told[0].toStdString();
    EXPECT_TRUE(shell.told[0].contains(QDir::toNativeSeparators(helpFile()))) << shell.told[0].toStdString();

    // A viewer that opens it says nothing.
    shell.viewerInstalled = true;
    runHelpCommand(shell, folder());
    EXPECT_EQ(shell.told.size(), 1);
}

// A missing guide brings up the save dialog once, with its title, filter and proposed name.
// Cancelling opens nothing and writes nothing.
TEST_F(HelpCommand, MissingFileOffersTheSaveDialogAndCancelDoesNothing) {
    shell.answer.clear();
    runHelpCommand(shell, folder());
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0].title, QStringLiteral("保存帮助文件"));
    EXPECT_EQ(shell.asked[0].filter, QStringLiteral("帮助文件(*.PDF)"));
    EXPECT_EQ(shell.asked[0].proposedName, QStringLiteral("Tarnwick_Help.PDF"));
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_FALSE(QFile::exists(helpFile()));
}

// Saving elsewhere writes the guide to the chosen path and opens it. The program's folder still
// lacks the file, so the next command asks again.
TEST_F(HelpCommand, SavesElsewhereOpensItAndAsksAgainNextTime) {
    shell.answer = elsewhere.filePath(QStringLiteral("guide.pdf"));
    runHelpCommand(shell, folder());
    EXPECT_EQ(readFile(shell.answer), helpResource());
    EXPECT_EQ(shell.opened, QStringList{shell.answer});
    EXPECT_FALSE(QFile::exists(helpFile())) << "the file next to the program is still missing";

    runHelpCommand(shell, folder());
    EXPECT_EQ(shell.asked.size(), 2u);
}

// A chosen path that already exists is opened without being overwritten.
TEST_F(HelpCommand, ExistingChosenFileIsOpenedUnchanged) {
    shell.answer = elsewhere.filePath(QStringLiteral("mine.pdf"));
    writeFile(shell.answer, "keep me");
    runHelpCommand(shell, folder());
    EXPECT_EQ(readFile(shell.answer), "keep me");
    EXPECT_EQ(shell.opened, QStringList{shell.answer});
}

// An unwritable chosen path lets the Exception reach the caller, and nothing is opened.
TEST_F(HelpCommand, WriteErrorReachesTheCaller) {
    shell.answer = elsewhere.filePath(QStringLiteral("no-folder/guide.pdf"));
    EXPECT_THROW(runHelpCommand(shell, folder()), Exception);
    EXPECT_TRUE(shell.opened.isEmpty());
}

// Start-up also writes the English edition, taken from Help_PDF_en and different from the default
// guide. runHelpCommand opens the edition matching the language set by Apply_Language, and the
// test ends back in Chinese.
TEST(HelpEditions, TheWindowsLanguagePicksTheEdition) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    extractHelpFileAtStart(folder);
    const QByteArray english = readFile(folder + QStringLiteral("Tarnwick_Help_en.PDF"));
    EXPECT_TRUE(english.startsWith("%PDF-"));
    EXPECT_EQ(english, readFile(findProgramResource(QStringLiteral("Help_PDF_en"))));
    EXPECT_NE(english, helpResource());

    RecordingShell shell;
    Apply_Language(TUiLanguage::English);
    runHelpCommand(shell, folder);
    Apply_Language(TUiLanguage::Chinese);
    runHelpCommand(shell, folder);
    EXPECT_EQ(shell.opened, (QStringList{folder + QStringLiteral("Tarnwick_Help_en.PDF"),
                                         folder + QStringLiteral("Tarnwick_Help.PDF")}));
}

// An installed program: bin/ beside share/doc/tarnwick/ holding the guide.
TEST(InstalledGuide, IsOpenedAndNothingIsWrittenIntoBin) {
    // installedHelpFile(bin) finds the guide under share/doc/tarnwick beside bin, with a
    // lower-case ".pdf", and gives an empty string until that file exists. Once the guide is
    // installed, start-up writes nothing into bin and the help command opens the installed guide
    // without a dialog.
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/doc/tarnwick")));
    const QString bin = prefix.filePath(QStringLiteral("bin")) + QLatin1Char('/');
    const QString guide = prefix.filePath(QStringLiteral("share/doc/tarnwick/Tarnwick_Help.pdf"));

    EXPECT_TRUE(installedHelpFile(bin).isEmpty()) << "no guide installed yet";
    writeFile(guide, "installed guide");
    EXPECT_EQ(installedHelpFile(bin), guide);

    extractHelpFileAtStart(bin);
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("Tarnwick_Help.PDF")));

    RecordingShell shell;
    runHelpCommand(shell, bin);
    EXPECT_TRUE(shell.asked.empty()) << "no save dialog for an installed program";
    EXPECT_EQ(shell.opened, QStringList{guide});
}

} // namespace
} // namespace tarn
