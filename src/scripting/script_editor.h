#pragma once
// The script editor `ScrMemo`: QScintilla with the Pascal lexer, set up in the program's
// dark colours, plus the memory of the file format (encoding, line breaks) that saving
// reproduces.
#include "codec/ustring.h"
#include "scripting/script_file.h"

#include <Qsci/qsciscintilla.h>

#include <set>
#include <string>
#include <vector>

class QsciLexerPascal;

namespace tarn {

class ScriptEditor : public QsciScintilla {
    Q_OBJECT
public:
    // Gutter width never drops below this many pixels.
    static constexpr int kMinGutterWidth = 20;
    static constexpr int kRightMarginColumn = 160;

    explicit ScriptEditor(QWidget *parent = nullptr);

    // The whole text, line breaks as they are in the editor.
    UString scriptText() const;
    // The text as lines (a break at the very end opens no further line).
    std::vector<UString> scriptLines() const;
    // Replaces the whole text; its line-break style and final break become the ones saved.
    void replaceText(const UString &text);

    // Failures throw tarn::Exception; a failed load leaves text and format untouched.
    void loadFromFile(const std::string &path);
    void saveToFile(const std::string &path);

    const ScriptFileFormat &fileFormat() const { return format_; }
    QsciLexerPascal *pascalLexer() const { return lexer_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applySettings();
    void setWholeText(const UString &text);
    void updateGutterWidth();
    bool insertSmartTab();
    int caretLine() const;
    void trimLeftLines();

    QsciLexerPascal *lexer_ = nullptr;
    ScriptFileFormat format_;
    // Lines the user typed on; their trailing blanks go once the caret leaves them.
    std::set<int> editedLines_;
    bool keyEdited_ = false;
};

} // namespace tarn
