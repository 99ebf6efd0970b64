// The parse tree: walking it, editing it, finding in it; and placing positions.
#include "parser_fixture.h"

#include <gtest/gtest.h>

using namespace tarn;
using tarn::test::loadGrammar;
using tarn::test::parseLine;

namespace {

// Words separated by blanks: "<list>" holds "<word>" nodes.
void wordGrammar(TatSyntaxParser &p) {
    // The tests reach rules by index, so `<list>` must stay first and `<word>` second; the root
    // node comes from `<list>`, and `<rev>` is never reached from it.
    loadGrammar(p, {u"<list>:(<word> )", u"<word>:(@)", u"<rev>R:(<word> )"});
}

TEST(TreeWalk, RaisesBeforeAndAfterInOrderAndReverse) {
    TatSyntaxParser p;
    wordGrammar(p);
    // `parseLine` ends the line with CR LF, so "ab cd" becomes 7 characters. The before-event on
    // `<list>` sees scan position 1 and the after-event sees 7.
    ASSERT_EQ(parseLine(p, u"ab cd").Result, srCorrect);
    std::vector<std::string> log;
    auto text = [](TNoTerminalNode *n) { return toUtf8(n->StrToken()); };
    // One call sets both the before and the after handler. Each logs `ScanningInputPos` at that
    // moment, so the log shows where the walk stood on entering and leaving the node.
    p.NoTerminals()[0]->AssignNodeScanningEvents(
        [&](TNoTerminalNode *) { log.push_back("list<" + std::to_string(p.ScanningInputPos())); },
        [&](TNoTerminalNode *) { log.push_back("list>" + std::to_string(p.ScanningInputPos())); });
    // Only an after-handler is set on `<word>`, so each word is logged once its own scan is done,
    // between the two `<list>` events.
    p.NoTerminals()[1]->OnAfterNodeScan = [&](TNoTerminalNode *n) { log.push_back(text(n)); };
    EXPECT_TRUE(p.ScanSyntaxTree());
    EXPECT_EQ(log, (std::vector<std::string>{"list<1", "ab", "cd", "list>7"}));

    // The reverse flag walks the children last to first.
    p.NoTerminals()[0]->SetReverseScanning(true);
    // The log builds up across walks and must be emptied before each new expectation.
    log.clear();
    p.ScanSyntaxTree();
    EXPECT_EQ(log, (std::vector<std::string>{"list<1", "cd", "ab", "list>7"}));

    // DisableBranching from a before-handler skips the children, not the after-event.
    p.NoTerminals()[0]->OnBeforeNodeScan = [&](TNoTerminalNode *) { p.SetDisableBranching(true); };
    // Replacing `OnBeforeNodeScan` leaves the after-handler set earlier in place. With branching
    // off, the children and their word events are skipped, but the after-event on `<list>` still
    // fires.
    log.clear();
    p.ScanSyntaxTree();
    EXPECT_EQ(log, (std::vector<std::string>{"list>7"}));
}

// The R after `<rev>` in the rule text turns on reverse scanning, with no `SetReverseScanning`
// call. The before-events then come z, y, x.
TEST(TreeWalk, ReverseFlagFromTheGrammar) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<rev>R:(<word> )", u"<word>:(@)"});
    ASSERT_EQ(parseLine(p, u"x y z").Result, srCorrect);
    std::string order;
    p.NoTerminals()[1]->OnBeforeNodeScan = [&](TNoTerminalNode *n) { order += toUtf8(n->StrToken()); };
    p.ScanSyntaxTree();
    EXPECT_EQ(order, "zyx");
}

TEST(TreeNodes, CollectionLookupsAndRelativeSpans) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:<a> <b> ", u"<a>:(#)", u"<b>:(<a>)"});
    // "12 3" gives `<a>` over 1..2, a blank at 3, and `<b>` at 4, which holds an inner `<a>` for
    // "3".
    ASSERT_EQ(parseLine(p, u"12 3").Result, srCorrect);
    TNoTerminalNodes &kids = p.Node()->Nodes();
    EXPECT_EQ(kids.IndexOf(2), 1);
    EXPECT_EQ(kids.IndexOf(0), -1);
    // "B" finds the `<b>` child, so the name lookup ignores case. An unknown name yields
    // `nullptr`, not an error.
    EXPECT_EQ(kids.FindByNoTerminalName(u"B"), kids[1]);
    EXPECT_EQ(kids.FindByNoTerminalName(u"nosuch"), nullptr);
    TNoTerminalNode *b = kids[1];
    TNoTerminalNode *inner = b->GetItem(0);
    EXPECT_EQ(inner->NoTerminal()->IdS(), u"a");
    // The span is 1-based: the inner `<a>` begins at input position 4, where its parent `<b>` also
    // begins, so its relative start is 4 - 4 + 1 = 1.
    EXPECT_EQ(inner->InputInitialPos(), 4);
    EXPECT_EQ(inner->InitialPos(), 1); // relative to its parent <b>
    EXPECT_EQ(inner->FinalPos(), 1);
    EXPECT_EQ(kids[0]->TokenLenght(), 2);
    // `GetInputChar` also counts from the node's own start: character 2 of "12" is '2'.
    EXPECT_EQ(kids[0]->GetInputChar(2), u'2');
    // Setting the relative start to the value it already holds leaves the absolute start at 4.
    inner->SetInitialPos(1);
    EXPECT_EQ(inner->InputInitialPos(), 4);
    // A length of 1 cuts `<a>` down to "1", so its last absolute position is 1 + 1 - 1 = 1.
    kids[0]->SetTokenLenght(1);
    EXPECT_EQ(kids[0]->InputFinalPos(), 1);
    EXPECT_EQ(p.Node()->InitialPos(), 1); // the root's are absolute
}

TEST(TreeEdit, ChangeNodeStringShiftsTheOtherNodes) {
    TatSyntaxParser p;
    wordGrammar(p);
    ASSERT_EQ(parseLine(p, u"ab cd ef").Result, srCorrect);
    TNoTerminalNode *root = p.Node();
    // "cd" (2 characters) becomes "wxyz" (4), so "ef" moves from 7..8 to 9..10. The root then ends
    // at 12, the length of "ab wxyz ef\r\n".
    root->GetItem(1)->ChangeNodeString(u"wxyz");
    EXPECT_EQ(p.Input(), u"ab wxyz ef\r\n");
    EXPECT_EQ(root->GetItem(0)->InputToken(), u"ab");
    EXPECT_EQ(root->GetItem(1)->InputToken(), u"wxyz");
    EXPECT_EQ(root->GetItem(2)->InputToken(), u"ef");
    EXPECT_EQ(root->InputFinalPos(), 12);
    // An empty string removes the node's two characters. The blank after it stays, and the later
    // nodes move back by 2, keeping their tokens.
    root->GetItem(0)->ChangeNodeString(u"");
    EXPECT_EQ(p.Input(), u" wxyz ef\r\n");
    EXPECT_EQ(root->GetItem(2)->InputToken(), u"ef");
}

TEST(TreeEdit, RebuildFromNodesAsksEachRule) {
    TatSyntaxParser p;
    wordGrammar(p);
    ASSERT_EQ(parseLine(p, u"ab cd ef").Result, srCorrect);
    // `RebuildFromNodes` asks this handler for each `<word>` node's text. The blanks and the
    // closing CR LF come from the input unchanged.
    p.NoTerminals()[1]->OnNodeStringChange = [](TNoTerminalNode *n) {
        UString s = n->InputToken();
        if (s == u"cd") return UString(u"longer");
        for (char16_t &c : s) c = asciiUpper(c);
        return s;
    };
    EXPECT_EQ(p.RebuildFromNodes(), u"AB longer EF\r\n");
}

TEST(Lookups, FindNodeByPosition) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:<a> <b> ", u"<a>:(#)", u"<b>:(<a>)"});
    // The result is not checked: the same grammar and line are asserted correct in
    // `CollectionLookupsAndRelativeSpans`.
    parseLine(p, u"12 3");
    // The answer is the deepest node covering the position. Position 2 lies in the first `<a>`;
    // position 4 lies in the `<a>` inside `<b>`.
    EXPECT_EQ(p.FindNodeByPosition(2), p.Node()->GetItem(0));
    EXPECT_EQ(p.FindNodeByPosition(4), p.Node()->GetItem(1)->GetItem(0));
    EXPECT_EQ(p.FindNodeByPosition(3), p.Node()); // the blank belongs to no child
    try {
        // The input is only "12 3\r\n", 6 characters, so 99 lies past its end and must raise
        // `EParserError` rather than return a node.
        p.FindNodeByPosition(99);
        ADD_FAILURE() << "no error past the end";
    } catch (const EParserError &e) {
        EXPECT_EQ(e.message(), u"Tentativa de acessar uma posi\u73a2o inexistente no fonte");
    }
}

TEST(Lookups, TestInputString) {
    TatSyntaxParser p;
    // The input becomes "Begin x\r\n"; positions count from 1.
    p.SetStrings({u"Begin x"});
    struct Case {
        int pos;
        const char16_t *s;
        bool caseSensitive, expected;
    } cases[] = {
        {1, u"Begin", true, true},  {1, u"BEGIN", true, false}, {1, u"BEGIN", false, true},
        {7, u"x\r\n", true, true},  {8, u"\r\nz", true, false}, {0, u"B", true, false},
    };
    // Position 7 matches "x\r\n" exactly at the end. "\r\nz" would run past the end, and position
    // 0 lies before the start, so both give false.
    for (const Case &c : cases) EXPECT_EQ(p.TestInputString(c.pos, c.s, c.caseSensitive), c.expected) << c.pos;
}

TEST(Positions, PositionToRowCol) {
    const std::vector<UString> lines = {u"abc", u"", u"de"};
    struct Case {
        int pos, row, col;
    } cases[] = {
        {0, 1, 1}, {2, 1, 3}, {3, 1, 3}, {4, 1, 3}, // CR and LF fold onto the last column
        {5, 2, 1}, {7, 3, 1}, {8, 3, 2}, {11, 4, 1}, {50, 4, 1},
    };
    for (const Case &c : cases) {
        int row = 0, col = 0;
        PositionToRowCol(lines, c.pos, row, col);
        EXPECT_EQ(row, c.row) << c.pos;
        EXPECT_EQ(col, c.col) << c.pos;
    }
}

TEST(Parser, ClearDropsTreeIncludesAndState) {
    TatSyntaxParser p;
    wordGrammar(p);
    parseLine(p, u"ab");
    ASSERT_EQ(p.Node()->Nodes().Count(), 1);
    // `Clear` empties the root's children but keeps a root node, so `Node()` is still usable.
    p.Clear();
    EXPECT_EQ(p.Node()->Nodes().Count(), 0);
    EXPECT_EQ(p.ScanningInputPos(), 0);
    EXPECT_EQ(p.Includes().Count(), 0);
    EXPECT_EQ(p.CurrentInclude(), nullptr);
}

TEST(Parser, TextListsSplitAndJoin) {
    TatSyntaxParser p;
    // CR LF, a lone LF and a lone CR all split lines, and `Input` joins them again with CR LF
    // after every line, the last one included.
    p.SetStringsText(u"a\r\nb\nc\rd\r\n");
    EXPECT_EQ(p.Strings(), (std::vector<UString>{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(p.Input(), u"a\r\nb\r\nc\r\nd\r\n");
    p.SetGrammarText(u"<s>:a\r\n<t>:b");
    EXPECT_EQ(p.NoTerminals().Count(), 2);
    EXPECT_EQ(p.Grammar()[1], u"<t>:b");
}

TEST(Parser, TargetPosBeyondTheInputIsBounded) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:(%)"});
    p.SetStrings({u"ab"});
    // A target far past the 4 characters of "ab\r\n" does not fail the parse. The position stops
    // at 5, one past the last character.
    p.SetTargetPos(1000);
    TParsingResults r;
    p.CheckLanguage(r);
    EXPECT_EQ(r.Result, srCorrect);
    EXPECT_EQ(r.InputPos, 5);
}

} // namespace

namespace {

TEST(Parser, NestingIsBoundedInsteadOfOverflowingTheStack) {
    TatSyntaxParser p;
    // `<e>` calls itself once per bracket, so the depth of recursion follows the nesting depth of
    // the input.
    loadGrammar(p, {u"<s>:<e>", u"<e>:{a|\"[\"<e>\"]\"}"});
    auto nested = [](int depth) { return UString(size_t(depth), u'[') + u"a" + UString(size_t(depth), u']'); };
    // Depth 1000 gives the same `srOverFlow` as depth 3 at the end of the test, so 1000 levels
    // parse like a shallow input. Only 100000 reaches the nesting limit.
    EXPECT_EQ(parseLine(p, nested(1000)).Result, srOverFlow);
    try {
        parseLine(p, nested(100000));
        ADD_FAILURE() << "no error for deep nesting";
    } catch (const EParserError &e) {
        EXPECT_STREQ(e.what(), "Syntax nesting too deep");
    }
    // After the throw the parsing flag is cleared, which lets the next `parseLine` run.
    EXPECT_FALSE(p.Parsing());
    // The parser stays usable.
    EXPECT_EQ(parseLine(p, nested(3)).Result, srOverFlow);
}

} // namespace
