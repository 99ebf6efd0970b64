// The script page: template choice, load and save through the dialogs seam, and the
// editor's settings.
#include "codec/ansi.h"
#include "monitor/message_seam.h"
#include "scripting/script_editor.h"
#include "scripting/script_editor_page.h"
#include "scripting/script_file.h"
#include "scripting/script_file_dialogs.h"
#include "scripting/templates.h"

#include <Qsci/qscilexerpascal.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace tarn {
namespace {

namespace fs = std::filesystem;

struct DialogCall {
    QString kind, title, folder, name, filter;
};

// Dialogs seam that records each request and returns the fixed answer. Tests can drive load and
// save without a real dialog, then check the title, folder and filter the page asked for.
class RecordingDialogs : public ScriptFileDialogs {
public:
    QString answer; // the file name the next file dialog returns; empty = cancel
    // Requests in the order the page made them. Tests check both how many there were and what each
    // one held.
    std::vector<DialogCall> calls;

    // An open request proposes no file name, so the name field is left empty.
    QString openFileName(QWidget *, const QString &title, const QString &folder, const QString &filter) override {
        calls.push_back({"open", title, folder, {}, filter});
        return answer;
    }
    // Only save requests carry a proposed name, so only here is the name field filled.
    QString saveFileName(QWidget *, const QString &title, const QString &folder, const QString &proposedName,
                         const QString &filter) override {
        calls.push_back({"save", title, folder, proposedName, filter});
        return answer;
    }
};

// Each test gets a fresh temporary program folder that holds an empty Script subfolder. The page
// is built over the recording dialogs.
class ScriptPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ANSI code page is read from this variable. Forcing CP936 makes ANSI output the same
        // bytes on any host, so saved files can be compared with ansiEncode.
        setenv("TARNWICK_ANSI_CODEPAGE", "CP936", 1);
        // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array;
        // afterwards it holds the created path.
        char pattern[] = "/tmp/tarn_script_page_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The page should offer this subfolder as the dialog folder. One test removes it to check
        // the empty-folder case.
        fs::create_directory(dir_ / "Script");
        // The program folder is given with a trailing separator. The script-file test shows
        // scriptFolder gives the same result with or without one.
        page_.setProgramFolder(QString::fromStdString(dir_.string() + "/"));
    }
    // remove_all also deletes every script file the test wrote into the folder.
    void TearDown() override { fs::remove_all(dir_); }

    QString scriptPath(const char *name) const { return QString::fromStdString((dir_ / "Script" / name).string()); }
    // As a user does: arrow keys move the selection (and activate); picking the item
    // already selected from the list only activates.
    void choose(QComboBox *combo, int index) {
        // Picking the current item changes no index, so no key press would help. The activated
        // signal is emitted directly, as a click on the already-selected item in the popup would
        // do.
        if (combo->currentIndex() == index) {
            emit combo->activated(index);
            return;
        }
        // Each key press moves one step and activates that item, so every item passed on the way
        // is applied too. For example, going from 0 to 2 applies template 1 and then template 2.
        const Qt::Key key = combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up;
        while (combo->currentIndex() != index)
            QTest::keyClick(combo, key);
    }

    fs::path dir_;
    // Tests read the message boxes the page showed from its records.
    TRecordingMessageSeam boxes_;
    RecordingDialogs dialogs_;
    // Members are built in declaration order, so dialogs_ exists before page_ stores its address.
    // page_ is destroyed first.
    ScriptEditorPage page_{&dialogs_};
};

TEST_F(ScriptPageTest, ControlsCarryTheirNamesAndTexts) {
    auto label = [&](const char *name) { return page_.findChild<QLabel *>(name)->text(); };
    auto button = [&](const char *name) { return page_.findChild<QPushButton *>(name); };
    // Labels and buttons are looked up by object name, so renaming a widget breaks these lookups.
    EXPECT_EQ(label("Label16"), "常用模板：");
    EXPECT_EQ(label("Label18"), "函数名称：");
    EXPECT_EQ(label("Label_Timer_Script"), "ms");
    EXPECT_EQ(button("Button3")->text(), "装载程序");
    EXPECT_EQ(button("Button4")->text(), "保存程序");
    EXPECT_EQ(button("Button5")->text(), "调试运行");
    EXPECT_EQ(page_.Action_SelectScript()->text(), "常用模板选择");
    // Three templates, in this order. The indexes that choose() takes below refer to these
    // positions.
    EXPECT_EQ(page_.ComboBox_Temp()->count(), 3);
    EXPECT_EQ(page_.ComboBox_Temp()->itemText(0), "1. 接收串口数据处理函数");
    EXPECT_EQ(page_.ComboBox_Temp()->itemText(1), "2. 接收串口数据处理函数-连续");
    EXPECT_EQ(page_.ComboBox_Temp()->itemText(2), "3. 演示设备数据曲线");
    // Two routine names. Index 0 is the default selection.
    EXPECT_EQ(page_.ComboBox_FunctionS()->count(), 2);
    EXPECT_EQ(page_.selectedFunctionName(), "COM_Receive");
    EXPECT_EQ(page_.ComboBox_FunctionS()->itemText(1), "Timer_Function");
    EXPECT_EQ(page_.CheckBox_Timer_Script()->text(), "定时发送");
    EXPECT_EQ(page_.CheckBox_Timer_Script()->toolTip(), "可编程定时控制器");
    // The timer interval runs from 1 to 1000000 ms and starts at 1000.
    EXPECT_EQ(page_.SpinEdit_Timer_Script()->minimum(), 1);
    EXPECT_EQ(page_.SpinEdit_Timer_Script()->maximum(), 1000000);
    EXPECT_EQ(page_.SpinEdit_Timer_Script()->value(), 1000);
    EXPECT_EQ(page_.ScrMemo()->objectName(), "ScrMemo");
    // Green captions on the three command buttons.
    for (const char *name : {"Button3", "Button4", "Button5"}) {
        // Polishing first makes sure any style applied at polish time is in the palette before its
        // colour is read.
        button(name)->ensurePolished();
        EXPECT_EQ(button(name)->palette().color(QPalette::ButtonText), QColor(0, 128, 0)) << name;
    }
}

// The first template is loaded as the initial text, not as an edit, so nothing can be undone. It
// splits into 46 lines.
TEST_F(ScriptPageTest, StartsWithTheFirstTemplate) {
    EXPECT_EQ(page_.scriptText(), Template_Receive());
    EXPECT_EQ(page_.scriptLines().size(), 46u);
    EXPECT_EQ(page_.ComboBox_Temp()->currentIndex(), 0);
    EXPECT_FALSE(page_.ScrMemo()->isUndoAvailable());
}

// Both combos work on the same template index. The routine combo reloads the current template and
// does not switch to another one.
TEST_F(ScriptPageTest, BothCombosReplaceTheTextByTheChosenTemplate) {
    choose(page_.ComboBox_Temp(), 1);
    EXPECT_EQ(page_.scriptText(), Template_ReceiveContinuous());

    // Edits are replaced without asking when a routine is chosen.
    page_.ScrMemo()->setText("my edits");
    // The template index is still 1, so the routine choice reloads the continuous template over
    // the edits.
    choose(page_.ComboBox_FunctionS(), 1);
    EXPECT_EQ(page_.scriptText(), Template_ReceiveContinuous());
    EXPECT_EQ(page_.selectedFunctionName(), "Timer_Function");
    // One undo step brings the edits back.
    page_.ScrMemo()->undo();
    EXPECT_EQ(page_.scriptText(), u"my edits");
    // Redo puts the template back, so the next choices start from template text again.
    page_.ScrMemo()->redo();

    choose(page_.ComboBox_Temp(), 2);
    EXPECT_EQ(page_.scriptText(), Template_DemoPlot());
    choose(page_.ComboBox_Temp(), 0);
    EXPECT_EQ(page_.scriptText(), Template_Receive());

    page_.ScrMemo()->setText("kept");
    // The action reapplies the current template, here index 0, over the edits.
    page_.Action_SelectScript()->trigger();
    EXPECT_EQ(page_.scriptText(), Template_Receive());

    // Picking the item already selected changes nothing.
    page_.ScrMemo()->setText("kept");
    // Index 0 is already current, so choose() only emits activated, and the edited text stays.
    choose(page_.ComboBox_Temp(), 0);
    EXPECT_EQ(page_.scriptText(), u"kept");
    // Choosing a template never opens a file dialog or a message box.
    EXPECT_TRUE(dialogs_.calls.empty());
    EXPECT_TRUE(boxes_.records.empty());
}

TEST_F(ScriptPageTest, SavingAfterStartWritesTheTemplateInAnsi) {
    // The answer has no extension; the page uses it as given.
    dialogs_.answer = scriptPath("Script_Tarnco");
    page_.Action_SaveScript()->trigger();

    ASSERT_EQ(dialogs_.calls.size(), 1u);
    const DialogCall &save = dialogs_.calls[0];
    EXPECT_EQ(save.kind, "save");
    EXPECT_EQ(save.title, "保存程序文件");
    // The dialog starts in the Script subfolder and proposes kProposedScriptName.
    EXPECT_EQ(save.folder, QString::fromStdString((dir_ / "Script").string()));
    EXPECT_EQ(save.name, "Script_Tarnco");
    // The save filter has a blank after the ";;" separator and the open filter does not. Both are
    // compared exactly.
    EXPECT_EQ(save.filter, "Scriper 文件(*.SRT);; 文本文件(*.TXT)");
    ASSERT_EQ(boxes_.records.size(), 1u);
    EXPECT_EQ(boxes_.records[0].caption, "恭喜");
    // The success text ends with the full path that the dialog returned.
    EXPECT_EQ(boxes_.records[0].text, "模拟器文件已经成功保存: " + scriptPath("Script_Tarnco"));
    EXPECT_EQ(boxes_.records[0].type, TMsgDlgType::mtInformation);

    // Nothing has been loaded yet, so the template is written as ANSI with no mark.
    EXPECT_EQ(readFileBytes(scriptPath("Script_Tarnco").toStdString()), ansiEncode(Template_Receive()));
    // No extension is added to the chosen name.
    EXPECT_FALSE(fs::exists(dir_ / "Script" / "Script_Tarnco.SRT"));
}

TEST_F(ScriptPageTest, LoadedUtf8FileIsSavedAsUtf8WithMark) {
    // The file has a UTF-8 mark, LF breaks and a final break. The save below must reproduce all
    // three.
    const TBytes file = {0xEF, 0xBB, 0xBF, 'b', 'e', 'g', 'i', 'n', '\n', 0xE4, 0xB8, 0xAD, '\n'};
    writeFileBytes(scriptPath("in.srt").toStdString(), file);
    dialogs_.answer = scriptPath("in.srt");
    page_.Action_LoadScript()->trigger();
    ASSERT_EQ(dialogs_.calls.size(), 1u);
    EXPECT_EQ(dialogs_.calls[0].kind, "open");
    EXPECT_EQ(dialogs_.calls[0].title, "打开程序文件");
    EXPECT_EQ(dialogs_.calls[0].folder, QString::fromStdString((dir_ / "Script").string()));
    EXPECT_EQ(dialogs_.calls[0].filter, "Scriper 文件(*.SRT);;文本文件(*.TXT)");
    EXPECT_EQ(page_.scriptText(), u"begin\n中\n");
    // The editor's end-of-line mode follows the breaks of the loaded file.
    EXPECT_EQ(page_.ScrMemo()->eolMode(), QsciScintilla::EolUnix);

    dialogs_.answer = scriptPath("copy.srt");
    page_.Action_SaveScript()->trigger();
    // The encoding and shape remembered from the load decide how the save writes the file.
    EXPECT_EQ(readFileBytes(scriptPath("copy.srt").toStdString()), file);
}

TEST_F(ScriptPageTest, FailedOrCancelledLoadKeepsTheText) {
    // An empty answer means cancel. Nothing is read and no box is shown.
    dialogs_.answer.clear();
    page_.Action_LoadScript()->trigger();
    EXPECT_EQ(page_.scriptText(), Template_Receive());
    EXPECT_TRUE(boxes_.records.empty());

    dialogs_.answer = scriptPath("missing.srt");
    page_.Action_LoadScript()->trigger();
    EXPECT_EQ(page_.scriptText(), Template_Receive());
    // A file that cannot be opened shows an error box and keeps the old text.
    ASSERT_EQ(boxes_.records.size(), 1u);
    EXPECT_EQ(boxes_.records[0].caption, "出错啦");
    EXPECT_EQ(boxes_.records[0].type, TMsgDlgType::mtError);
    EXPECT_TRUE(boxes_.records[0].text.startsWith("Cannot open file \"" + scriptPath("missing.srt") + "\""))
        << boxes_.records[0].text.toStdString();

    // A failed save goes to the installed report and shows no success box.
    std::vector<QString> reported;
    // With an error report installed, save errors go to it instead of to a box.
    page_.setErrorReport([&](QWidget *, const std::exception &e) { reported.push_back(QString::fromUtf8(e.what())); });
    // The parent folder "no/such" does not exist, so the file cannot be created.
    dialogs_.answer = scriptPath("no/such/dir");
    page_.Action_SaveScript()->trigger();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].startsWith("Cannot create file")) << reported[0].toStdString();
    // The count is still one: only the earlier load error box is there, and no success box was
    // added.
    EXPECT_EQ(boxes_.records.size(), 1u);
}

TEST_F(ScriptPageTest, NulCharactersSurviveLoadAndSave) {
    // The file holds a NUL byte and a CR LF pair. Both must survive the round trip.
    const TBytes file = {'a', 0, 'b', '\r', '\n', 'c'};
    writeFileBytes(scriptPath("nul.txt").toStdString(), file);
    dialogs_.answer = scriptPath("nul.txt");
    page_.Action_LoadScript()->trigger();
    // The length is given explicitly because a pointer-only construction would stop at the
    // embedded NUL.
    EXPECT_EQ(page_.scriptText(), UString(u"a\0b\r\nc", 6));
    dialogs_.answer = scriptPath("nul2.txt");
    page_.Action_SaveScript()->trigger();
    EXPECT_EQ(readFileBytes(scriptPath("nul2.txt").toStdString()), file);
}

TEST_F(ScriptPageTest, EmptyFileLeavesTheEditorEmpty) {
    writeFileBytes(scriptPath("empty.txt").toStdString(), {});
    dialogs_.answer = scriptPath("empty.txt");
    page_.Action_LoadScript()->trigger();
    EXPECT_TRUE(page_.scriptText().empty());
    // An empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(page_.scriptLines().empty());
}

TEST_F(ScriptPageTest, MissingScriptFolderLetsTheDialogChoose) {
    // With the folder gone, both dialogs are offered an empty folder. The answer is empty, so both
    // actions cancel.
    fs::remove(dir_ / "Script");
    dialogs_.answer.clear();
    page_.Action_SaveScript()->trigger();
    page_.Action_LoadScript()->trigger();
    ASSERT_EQ(dialogs_.calls.size(), 2u);
    EXPECT_EQ(dialogs_.calls[0].folder, "");
    EXPECT_EQ(dialogs_.calls[1].folder, "");
    // Neither action recreates the folder.
    EXPECT_FALSE(fs::exists(dir_ / "Script"));
}

TEST_F(ScriptPageTest, BridgeHooksFire) {
    int debugRuns = 0;
    std::vector<bool> timer;
    QObject::connect(&page_, &ScriptEditorPage::debugScriptRequested, [&] { ++debugRuns; });
    QObject::connect(&page_, &ScriptEditorPage::scriptTimerClicked, [&](bool on) { timer.push_back(on); });
    // Button5 emits debugScriptRequested once per click.
    page_.findChild<QPushButton *>("Button5")->click();
    page_.CheckBox_Timer_Script()->click();
    // The second entry in timer shows the signal also fires when the box is changed from code, not
    // only on clicks.
    page_.CheckBox_Timer_Script()->setChecked(false); // from code, as the bridge does
    EXPECT_EQ(debugRuns, 1);
    EXPECT_EQ(timer, (std::vector<bool>{true, false}));
}

// Each Pascal style must draw its colour on black, both in the lexer object and inside Scintilla.
TEST(ScriptEditorSettings, ColoursAndMargins) {
    ScriptEditor editor;
    QsciLexerPascal *lexer = editor.pascalLexer();
    ASSERT_EQ(editor.lexer(), lexer);
    const QColor black(0, 0, 0), white(255, 255, 255), lime(0, 255, 0), aqua(0, 255, 255), fuchsia(255, 0, 255),
        blue(0, 0, 255), yellow(255, 255, 0);
    struct StyleColour {
        int style;
        QColor colour;
    };
    const std::vector<StyleColour> styles = {
        {QsciLexerPascal::Comment, lime},       {QsciLexerPascal::CommentParenthesis, lime},
        {QsciLexerPascal::CommentLine, lime},   {QsciLexerPascal::PreProcessor, lime},
        {QsciLexerPascal::PreProcessorParenthesis, lime},
        {QsciLexerPascal::Identifier, white},   {QsciLexerPascal::Keyword, aqua},
        {QsciLexerPascal::Number, fuchsia},     {QsciLexerPascal::HexNumber, blue},
        {QsciLexerPascal::SingleQuotedString, yellow}, {QsciLexerPascal::Character, yellow},
        {QsciLexerPascal::Operator, white},     {QsciLexerPascal::Default, white},
    };
    for (const StyleColour &s : styles) {
        SCOPED_TRACE(s.style);
        EXPECT_EQ(lexer->color(s.style), s.colour);
        EXPECT_EQ(lexer->paper(s.style), black);
        // What Scintilla really draws with, not only what the lexer object holds.
        EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, static_cast<unsigned long>(s.style)),
                  s.colour.red() | (s.colour.green() << 8) | (s.colour.blue() << 16));
        EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, static_cast<unsigned long>(s.style)), 0);
    }
    const unsigned long lineNumber = QsciScintillaBase::STYLE_LINENUMBER;
    // The line-number gutter is grey 96,96,96, which packs to 0x606060, with white numbers.
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, lineNumber), 96 | (96 << 8) | (96 << 16));
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, lineNumber), 0xFFFFFF);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACK), 0);
    // Margin 0 shows numbers and margin 1 shows symbols. Margin 2 has width 0, which fits the
    // absence of folding.
    EXPECT_EQ(editor.marginType(0), QsciScintilla::NumberMargin);
    EXPECT_EQ(editor.marginType(1), QsciScintilla::SymbolMarginColor);
    EXPECT_GT(editor.marginWidth(1), 0);
    EXPECT_EQ(editor.marginWidth(2), 0);
    EXPECT_EQ(editor.folding(), QsciScintilla::NoFoldStyle);
    EXPECT_EQ(editor.edgeMode(), QsciScintilla::EdgeLine);
    // The edge line is drawn at column 160.
    EXPECT_EQ(editor.edgeColumn(), 160);
    EXPECT_TRUE(editor.autoIndent());
    EXPECT_FALSE(editor.indentationsUseTabs());
    for (unsigned long style : {static_cast<unsigned long>(QsciLexerPascal::Identifier),
                                static_cast<unsigned long>(QsciLexerPascal::Keyword), lineNumber}) {
        SCOPED_TRACE(style);
        EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, style), 12);
        // The zeroed buffer keeps the name terminated. SCI_STYLEGETFONT copies the face name into
        // it.
        char face[64] = {};
        editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, style, face);
        EXPECT_STREQ(face, "Courier New");
    }
}

// The number gutter grows with the digits it must show: 20000 lines need five digits, while a
// single line needs one.
TEST(ScriptEditorSettings, GutterWidensWithTheLineCount) {
    ScriptEditor editor;
    editor.replaceText(u"a");
    const int narrow = editor.marginWidth(0);
    // Even one line gets at least kMinGutterWidth.
    EXPECT_GE(narrow, ScriptEditor::kMinGutterWidth);
    UString many;
    for (int i = 0; i < 20000; ++i)
        many += u"x\r\n";
    editor.replaceText(many);
    EXPECT_GT(editor.marginWidth(0), narrow);
}

class ScriptEditorKeys : public ::testing::Test {
protected:
    // The editor is shown and focused so QTest key events reach it and the view has a real height
    // for page moves.
    void SetUp() override {
        editor_.resize(600, 300);
        editor_.show();
        editor_.setFocus();
    }
    // Line and index both count from 0.
    void caretTo(int line, int index) { editor_.setCursorPosition(line, index); }
    int column() {
        int line, index;
        editor_.getCursorPosition(&line, &index);
        return index;
    }
    ScriptEditor editor_;
};

// On the empty line below "  len : integer;", Tab jumps to the starts of the words above: column 2
// for "len", 6 for ":" and 8 for "integer".
TEST_F(ScriptEditorKeys, TabJumpsToTheNextWordOfTheLineAbove) {
    editor_.replaceText(u"  len : integer;\r\n\r\n");
    caretTo(1, 0);
    QTest::keyClick(&editor_, Qt::Key_Tab);
    EXPECT_EQ(column(), 2);
    QTest::keyClick(&editor_, Qt::Key_Tab);
    EXPECT_EQ(column(), 6);
    QTest::keyClick(&editor_, Qt::Key_Tab);
    EXPECT_EQ(column(), 8);
    // Past the last word: an ordinary tab stop, made of blanks.
    QTest::keyClick(&editor_, Qt::Key_Tab);
    // Past the last word, Tab moves to the next tab stop, here from column 8 to 16.
    EXPECT_EQ(column(), 16);
    // Indentation does not use tabs, so the tab stop is filled with 16 blanks.
    EXPECT_EQ(editor_.text(1), QString(16, u' ') + "\r\n");
}

// Blanks typed at the end of a line are kept while the caret stays on that line and trimmed once
// it leaves.
TEST_F(ScriptEditorKeys, TrailingBlanksOfEditedLinesAreTrimmedOnLeaving) {
    editor_.replaceText(u"begin\r\nend;\r\n");
    caretTo(0, 5);
    QTest::keyClicks(&editor_, "   ");
    EXPECT_EQ(editor_.text(0), "begin   \r\n"); // still on the line: kept for now
    QTest::keyClick(&editor_, Qt::Key_Down);
    EXPECT_EQ(editor_.text(0), "begin\r\n");

    // Enter after blanks: the left line is trimmed, the new line gets the indentation.
    editor_.replaceText(u"  x := 1;\r\n");
    caretTo(0, 9);
    QTest::keyClicks(&editor_, "  ");
    // Return trims the blanks from the line being left, and auto-indent puts the caret at the
    // previous indentation of 2.
    QTest::keyClick(&editor_, Qt::Key_Return);
    EXPECT_EQ(editor_.text(0), "  x := 1;\r\n");
    EXPECT_EQ(column(), 2);
}

// saveToFile writes the current line without its trailing blanks but leaves them in the editor.
TEST_F(ScriptEditorKeys, SavingWhileOnAnEditedLineDropsItsBlanksFromTheFileOnly) {
    editor_.replaceText(u"begin\r\n  x\r\nend;\r\n");
    caretTo(1, 3);
    QTest::keyClicks(&editor_, " :=  ");
    char pattern[] = "/tmp/tarn_script_editor_XXXXXX";
    // mkstemp creates and opens the file. The descriptor is closed at once because only the name
    // is needed.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    editor_.saveToFile(pattern);
    const TBytes saved = readFileBytes(pattern);
    fs::remove(pattern);
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "begin\r\n  x :=\r\nend;\r\n");
    EXPECT_EQ(editor_.text(1), "  x :=  \r\n"); // the user goes on typing here
}

// Moving down through the empty line drops the caret to column 0. The next Down returns it to the
// remembered column 4.
TEST_F(ScriptEditorKeys, VerticalMovesKeepTheColumnAndPagesOverlapByOneLine) {
    editor_.replaceText(u"abcdef\r\n\r\nabcdef\r\n");
    caretTo(0, 0);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&editor_, Qt::Key_Right);
    QTest::keyClick(&editor_, Qt::Key_Down);
    EXPECT_EQ(column(), 0);
    QTest::keyClick(&editor_, Qt::Key_Down);
    EXPECT_EQ(column(), 4);

    UString many;
    for (int i = 0; i < 500; ++i)
        many += u"x\r\n";
    editor_.replaceText(many);
    caretTo(0, 0);
    // The number of lines on screen depends on the 300-pixel height. At least 3 are needed for the
    // overlap check to mean something.
    const long onScreen = editor_.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    ASSERT_GT(onScreen, 2);
    QTest::keyClick(&editor_, Qt::Key_PageDown);
    // PageDown scrolls by one line less than a screen, so the old last visible line stays in view.
    // For example, with 15 lines on screen the first visible line becomes 14.
    EXPECT_EQ(editor_.firstVisibleLine(), onScreen - 1);
}

// Only edited lines are trimmed. Moving the caret through the template leaves its trailing blanks
// as they were.
TEST_F(ScriptEditorKeys, UntouchedTemplateLinesKeepTheirBlanks) {
    editor_.replaceText(Template_Receive());
    caretTo(45, 4);
    QTest::keyClick(&editor_, Qt::Key_Up);
    QTest::keyClick(&editor_, Qt::Key_PageUp);
    EXPECT_EQ(editor_.scriptText(), Template_Receive());
}

} // namespace
} // namespace tarn
