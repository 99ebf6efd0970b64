#include "scripting/script_editor.h"

#include <Qsci/qscilexerpascal.h>

#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>

#include <vector>

namespace tarn {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);
const QColor kAqua(0, 255, 255);
const QColor kLime(0, 255, 0);
const QColor kFuchsia(255, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kGutter(96, 96, 96);
const QColor kRightEdge(192, 192, 192);

// Margin 0 shows line numbers; margin 1 is the thin aqua border between gutter and text.
constexpr int kNumberMargin = 0;
constexpr int kBorderMargin = 1;
constexpr int kFoldMargin = 2;
constexpr int kBorderWidth = 2;

QFont editorFont() {
    // QScintilla hands only the family name to the font system; fontconfig maps a missing
    // "Courier New" to the system's monospace face.
    QFont font(QStringLiteral("Courier New"), 12);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

UString toUString(const QString &s) {
    return UString(reinterpret_cast<const char16_t *>(s.utf16()), static_cast<std::size_t>(s.size()));
}

QString toQString(const UString &s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

QsciScintilla::EolMode eolModeOf(LineBreakStyle style) {
    switch (style) {
    case LineBreakStyle::Lf: return QsciScintilla::EolUnix;
    case LineBreakStyle::Cr: return QsciScintilla::EolMac;
    case LineBreakStyle::CrLf: break;
    }
    return QsciScintilla::EolWindows;
}

bool isBlank(uint c) { return c == u' ' || c == u'\t'; }

} // namespace

ScriptEditor::ScriptEditor(QWidget *parent) : QsciScintilla(parent) {
    setObjectName(QStringLiteral("ScrMemo"));
    applySettings();
    connect(this, &QsciScintilla::linesChanged, this, &ScriptEditor::updateGutterWidth);
    connect(this, &QsciScintilla::textChanged, this, [this] { keyEdited_ = true; });
    updateGutterWidth();
}

void ScriptEditor::applySettings() {
    const QFont font = editorFont();
    setUtf8(true);

    lexer_ = new QsciLexerPascal(this);
    lexer_->setFont(font, -1);
    lexer_->setDefaultFont(font);
    lexer_->setDefaultPaper(kBlack);
    lexer_->setDefaultColor(kWhite);
    lexer_->setPaper(kBlack, -1);
    lexer_->setColor(kWhite, -1);
    for (int style : {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis, QsciLexerPascal::CommentLine,
                      QsciLexerPascal::PreProcessor, QsciLexerPascal::PreProcessorParenthesis})
        lexer_->setColor(kLime, style);
    lexer_->setColor(kWhite, QsciLexerPascal::Identifier);
    lexer_->setColor(kAqua, QsciLexerPascal::Keyword);
    lexer_->setColor(kFuchsia, QsciLexerPascal::Number);
    lexer_->setColor(kBlue, QsciLexerPascal::HexNumber);
    // Character constants ('#13') are string literals too.
    for (int style : {QsciLexerPascal::SingleQuotedString, QsciLexerPascal::UnclosedString,
                      QsciLexerPascal::Character})
        lexer_->setColor(kYellow, style);
    lexer_->setColor(kWhite, QsciLexerPascal::Operator);
    lexer_->setFoldComments(false);
    lexer_->setFoldCompact(false);
    lexer_->setFoldPreprocessor(false);
    setLexer(lexer_);

    // After setLexer, which restyles the margins from the lexer's defaults.
    setPaper(kBlack);
    setColor(kWhite);
    setCaretLineVisible(true);
    setCaretLineBackgroundColor(kBlack);
    // A black caret would vanish on the black background.
    setCaretForegroundColor(kWhite);
    setSelectionBackgroundColor(kBlue);
    setSelectionForegroundColor(kWhite);

    setMarginType(kNumberMargin, QsciScintilla::NumberMargin);
    setMarginLineNumbers(kNumberMargin, true);
    setMarginsFont(font);
    setMarginsBackgroundColor(kGutter);
    setMarginsForegroundColor(kWhite);
    setMarginType(kBorderMargin, QsciScintilla::SymbolMarginColor);
    setMarginBackgroundColor(kBorderMargin, kAqua);
    setMarginWidth(kBorderMargin, kBorderWidth);
    setMarginSensitivity(kBorderMargin, false);
    setFolding(QsciScintilla::NoFoldStyle);
    setMarginWidth(kFoldMargin, 0);

    setEdgeMode(QsciScintilla::EdgeLine);
    setEdgeColumn(kRightMarginColumn);
    setEdgeColor(kRightEdge);

    // Scintilla already keeps the caret's column on vertical moves and pages by one line
    // less than the window holds; tabs, indentation and trimming are set up here.
    setAutoIndent(true);
    setIndentationsUseTabs(false);
    setTabWidth(8);
    setEolMode(QsciScintilla::EolWindows);

    SendScintilla(SCI_SETFONTQUALITY, static_cast<unsigned long>(SC_EFF_QUALITY_LCD_OPTIMIZED));
    // Horizontal scroll range follows the longest line instead of a fixed 2000 pixels.
    SendScintilla(SCI_SETSCROLLWIDTH, static_cast<unsigned long>(1));
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, static_cast<unsigned long>(1));
}

void ScriptEditor::setWholeText(const UString &text) {
    // SCI_SETTEXT (behind setText) stops at the first NUL; appending by length keeps a
    // file's every character, so saving it again loses nothing. One undo step: a template
    // replaces the edits without asking, so undo is the way back to them.
    const QByteArray bytes = toQString(text).toUtf8();
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    SendScintilla(SCI_ENDUNDOACTION);
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(0));
}

void ScriptEditor::updateGutterWidth() {
    const QByteArray digits(QString::number(std::max(lines(), 1)).size(), '9');
    const int textWidth =
        static_cast<int>(SendScintilla(SCI_TEXTWIDTH, static_cast<unsigned long>(STYLE_LINENUMBER), digits.constData()));
    setMarginWidth(kNumberMargin, std::max(kMinGutterWidth, textWidth + 8));
}

UString ScriptEditor::scriptText() const {
    // By length, not up to the first NUL as text() reads.
    const auto size = static_cast<qsizetype>(SendScintilla(SCI_GETLENGTH));
    const auto *bytes = reinterpret_cast<const char *>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return toUString(QString::fromUtf8(bytes, size));
}

std::vector<UString> ScriptEditor::scriptLines() const { return splitScriptLines(scriptText()); }

void ScriptEditor::replaceText(const UString &text) {
    format_.textPut(text);
    setEolMode(eolModeOf(format_.shape().lineBreak));
    editedLines_.clear();
    setWholeText(text);
}

void ScriptEditor::loadFromFile(const std::string &path) {
    const UString text = format_.load(path);
    setEolMode(eolModeOf(format_.shape().lineBreak));
    editedLines_.clear();
    setWholeText(text);
}

void ScriptEditor::saveToFile(const std::string &path) {
    trimLeftLines();
    // The caret's line may still be typed on: its blanks leave the file, not the editor.
    std::vector<UString> lines = scriptLines();
    const auto caret = static_cast<std::size_t>(caretLine());
    if (editedLines_.count(caretLine()) && caret < lines.size()) {
        UString &line = lines[caret];
        while (!line.empty() && isBlank(line.back()))
            line.pop_back();
    }
    format_.save(path, lines);
}

int ScriptEditor::caretLine() const {
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return line;
}

bool ScriptEditor::insertSmartTab() {
    if (hasSelectedText())
        return false;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const int column = static_cast<int>(SendScintilla(SCI_GETCOLUMN, static_cast<unsigned long>(caret)));
    int above = caretLine() - 1;
    QList<uint> chars;
    for (; above >= 0; --above) {
        QString line = text(above);
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty()) {
            chars = line.toUcs4();
            break;
        }
    }
    if (above < 0)
        return false;

    // Jump to the start of the next word of the nearest non-empty line above.
    std::vector<int> startColumn(chars.size() + 1);
    int col = 0;
    for (qsizetype k = 0; k < chars.size(); ++k) {
        startColumn[k] = col;
        col = chars[k] == u'\t' ? (col / tabWidth() + 1) * tabWidth() : col + 1;
    }
    qsizetype k = 0;
    while (k < chars.size() && startColumn[k] < column)
        ++k;
    while (k < chars.size() && !isBlank(chars[k]))
        ++k;
    while (k < chars.size() && isBlank(chars[k]))
        ++k;
    if (k >= chars.size())
        return false;
    const QByteArray blanks(startColumn[k] - column, ' ');
    SendScintilla(SCI_REPLACESEL, static_cast<unsigned long>(0), blanks.constData());
    return true;
}

void ScriptEditor::keyPressEvent(QKeyEvent *event) {
    const int lineBefore = caretLine();
    const int countBefore = lines();
    keyEdited_ = false;
    const bool plainTab = event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier;
    if (plainTab && insertSmartTab())
        event->accept();
    else
        QsciScintilla::keyPressEvent(event);
    if (keyEdited_) {
        // A key that joined lines leaves lineBefore pointing at an untouched line.
        if (lines() >= countBefore)
            editedLines_.insert(lineBefore);
        editedLines_.insert(caretLine());
    }
    trimLeftLines();
}

void ScriptEditor::mousePressEvent(QMouseEvent *event) {
    QsciScintilla::mousePressEvent(event);
    trimLeftLines();
}

void ScriptEditor::trimLeftLines() {
    if (editedLines_.empty())
        return;
    const int caret = caretLine();
    for (auto it = editedLines_.rbegin(); it != editedLines_.rend(); ++it) {
        const int line = *it;
        if (line == caret || line >= lines())
            continue;
        const long begin = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        long cut = end;
        while (cut > begin && isBlank(static_cast<uint>(SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(cut - 1)))))
            --cut;
        if (cut < end)
            SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(cut), static_cast<long>(end - cut));
    }
    // Trimming is not a user edit: it must not mark lines itself.
    keyEdited_ = false;
    const bool caretLineEdited = editedLines_.count(caret) > 0;
    editedLines_.clear();
    if (caretLineEdited)
        editedLines_.insert(caret);
}

} // namespace tarn
