/*
 * Holds the Pascal dialect's grammar as one text line per rule, where line i defines the rule
 * whose TPascalRule value is i, together with the reserved words an identifier may not be.
 * LoadPascalGrammar gives the lines to a TatSyntaxParser, then hangs PascalIdAcceptNode on the
 * <id> rule, which uses IsPascalReservedWord to refuse those words, and sets the comment styles
 * and string delimiter. PascalGrammarText offers the same lines as one CR LF joined text, built
 * once.
 */
#include "engine/pascal/pascal_grammar.h"

namespace tarn {

namespace {

// Every space is significant; the text must stay exactly as it is.
constexpr std::array<UStringView, kPascalRuleCount> kLines = {
    uR"g(<program>: [program {@|_}[({@|#|_})][ ;]] [<libraries>] [<globaldecl>] [( <subroutine>)] <main>)g",
    uR"g(<globaldecl>:({<constdecl>|<vardecl>}))g",
    uR"g(<main>:[[({<constdecl>|<vardecl>})]{<block>[ .] |(<statement> )}])g",
    uR"g(<libraries>:[({<uses>|<imports>} )])g",
    uR"g(<uses>R:uses <id>[( , <id>)][ ;])g",
    uR"g(<imports>R:imports <id>[( , <id>)][ ;])g",
    uR"g(<subroutine>:{<procedure> <inputargs>|<function> <inputargs> [":" <id>]} [; ]{<external>|<forward>|[({<constdecl>|<vardecl>})] {<block>|<statement>}})g",
    uR"g(<callingConvention>:{stdcall|safecall|cdecl|pascal|register})g",
    uR"g(<external>:[<callingConvention> [; ]]external <filename> [name '<constname>'] [; ])g",
    uR"g(<filename>:$)g",
    uR"g(<forward>:forward[ ;])g",
    uR"g(<procedure>:procedure <label>)g",
    uR"g(<function>:function <label>)g",
    uR"g(<inputargs>:["(" {<byref>|<byval>}[( ; {<byref>|<byval>})] ")"])g",
    uR"g(<byref>:var~ <varname>[( , <varname>)][ ":" <vartype>])g",
    uR"g(<byval>:<varname>[( , <varname>)][ ":" <vartype>])g",
    uR"g(<constdecl>:(const (<constexpr>[ ;] )))g",
    uR"g(<constexpr>:<constname> "=" <expression>)g",
    uR"g(<constname>:{@|_}[({@|#|_})])g",
    uR"g(<vardecl>:(var~ (<varlist>[ ;] )))g",
    uR"g(<varlist>:<id>[( , <id>)][ ":" <vartype>])g",
    uR"g(<varname>:<id>)g",
    uR"g(<vartype>:{@|_}[({@|#|_})])g",
    uR"g(<statement>:{<if>|<for>|<while>|<repeat>|<assign>|<try>|<call>|<case>|<with>}[ ;])g",
    uR"g(<block>:begin~ [({<block>|<statement>} )]end[ ;])g",
    uR"g(<call>:<id><arg_list><indexing><call_code>[.<call>])g",
    uR"g(<call_code>:[ as <as_class>])g",
    uR"g(<call_ptr>:<id><arg_list><indexing><call_ptr_code>[ . <call_ptr>])g",
    uR"g(<call_ptr_code>:[ as <as_class>])g",
    uR"g(<data_val>:<id><arg_list><indexing><data_val_code>[ . <data_val>])g",
    uR"g(<data_val_code>:[ as <as_class>])g",
    uR"g(<data_ref>:<id><arg_list><indexing><data_ref_code>[ . <data_ref>])g",
    uR"g(<data_ref_code>:[ as <as_class>])g",
    uR"g(<arg_list>:[ "(" [<expression> [(, <expression> )]]")"])g",
    uR"g(<indexing>:[( "[" <expression> [(, <expression> )]"]")])g",
    uR"g(<assign>R:<data_ref> := <expression>)g",
    uR"g(<push_output>:)g",
    uR"g(<for>:{<for_control> [step <step>]|<for_downto_control>} do {<block>|<statement>})g",
    uR"g(<for_control>:for <id> := <expression> to <expression>)g",
    uR"g(<for_downto_control>:for <id> := <expression> downto <expression>)g",
    uR"g(<step>:[{-|+}](#)[.(#)][e[{-|+}](#)])g",
    uR"g(<while>:while <while_control> do {<block>|<statement>})g",
    uR"g(<while_control>:<expression>)g",
    uR"g(<repeat>:repeat [({<block>|<statement>} )] <until>)g",
    uR"g(<until>:until <expression>)g",
    uR"g(<if>:if <expression> <then> [<else>])g",
    uR"g(<then>:then {<block>|<statement>})g",
    uR"g(<else>:else {<block>|<statement>})g",
    uR"g(<expression>:{[<unary>]{<data_val>|"(" <expression> ")"}|<hex>|<real>|<string>|<vector>}[( <operator> {[<unary>]{<data_val>|"(" <expression> ")"}|<hex>|<real>|<string>|<vector>})])g",
    uR"g(<operator>:{"^"|*|/|and~|+|-|or~|"<>"|">="|"<="|"="|">"|"<"|div~|mod~|xor~|shl~|shr~|is~})g",
    uR"g(<unary>:{not~ |-|+})g",
    uR"g(<label>:<id>)g",
    uR"g(<id>:{@|_}[({@|#|_})])g",
    uR"g(<real>:[{-|+}](#)[<frac>][<exp>])g",
    uR"g(<hex>:"$"({#|a|b|c|d|e|f}))g",
    uR"g(<frac>:.(#))g",
    uR"g(<exp>:e[{-|+}](#))g",
    uR"g(<string>:({$|"#"(#)|"#$"({#|a|b|c|d|e|f})}))g",
    uR"g(<vector>:"[" [<expression> [(, <expression> )]]"]")g",
    uR"g(<try>:try <try_statements>{<finally>|<except>} <try_upshot>end)g",
    uR"g(<finally>:finally)g",
    uR"g(<except>:except)g",
    uR"g(<try_statements>:[({<block>|<statement>} )])g",
    uR"g(<try_upshot>:[({<block>|<statement>} )])g",
    uR"g(<case>:case <case_expr> of <case_branch> end)g",
    uR"g(<case_expr>:<expression>)g",
    uR"g(<case_branch>:{<case_test> [(, <case_test> )]: <case_match>[ <case_branch>]|[else {<block>|<statement>}]})g",
    uR"g(<case_test>:<expression>)g",
    uR"g(<case_match>:{<block>|<statement>})g",
    uR"g(<with>:with <with_obj> [(, <with_obj> )]do {<block>|<statement>})g",
    uR"g(<with_obj>:<data_val>)g",
    uR"g(<as_class>:{@|_}[({@|#|_})])g",
};

// The 31 lower-case words PascalIdAcceptNode refuses; their lengths run from 2 (do, if, or) to 9
// (procedure), the bounds IsPascalReservedWord checks first.
constexpr std::array<UStringView, 31> kReserved = {
    u"begin", u"end", u"var", u"try", u"except", u"finally", u"do", u"if", u"then", u"while", u"for",
    u"repeat", u"until", u"case", u"with", u"not", u"and", u"or", u"xor", u"div", u"mod", u"shl",
    u"shr", u"is", u"as", u"procedure", u"function", u"program", u"to", u"step", u"forward",
};

} // namespace

const std::array<UStringView, kPascalRuleCount> &PascalGrammarLines() { return kLines; }

const UString &PascalGrammarText() {
    // The lambda runs on the first call only and the text is kept for the program's life; C++
    // makes that first initialization happen once even with concurrent callers.
    static const UString text = [] {
        UString t;
        for (size_t i = 0; i < kLines.size(); ++i) {
            // A separator goes before every line but the first, so lines a, b, c give a CR LF b CR
            // LF c with nothing after c.
            if (i) t += u"\r\n";
            t += kLines[i];
        }
        return t;
    }();
    return text;
}

bool IsPascalReservedWord(UStringView word) {
    // A word shorter than 2 or longer than 9 characters cannot equal any entry, so it is refused
    // before the loop.
    if (word.size() < 2 || word.size() > 9) return false;
    // Adding 32 to the ASCII upper-case letter gives its lower-case form, e.g. 'E' (69) becomes
    // 'e' (101), which can then be compared with the lower-case first letters of kReserved.
    const char16_t first = char16_t(asciiUpper(word[0]) + 32);
    // Length and first letter are cheap filters; sameTextAscii then compares the whole word
    // without ASCII case, so BEGIN and Begin both match begin.
    for (UStringView r : kReserved)
        if (r.size() == word.size() && r[0] == first && sameTextAscii(word, r)) return true;
    return false;
}

bool PascalIdAcceptNode(TNoTerminalNode *Node) {
    const TNoTerminalNode *parent = Node->ParentNode();
    const TNoTerminalNode *grand = parent ? parent->ParentNode() : nullptr;
    // A member name follows a dot in a chain rule such as <data_val>, whose tail is itself a
    // <data_val>, so the id's parent and grandparent share a rule there and any word is accepted,
    // e.g. the end in x.end.
    if (parent && grand && parent->NoTerminalIndex() == grand->NoTerminalIndex()) return true;
    // The word the matcher read: "end{x}" and "e{x}nd" are both the word end.
    UString scratch;
    // scratch is declared before the call so that any text the returned view refers to there
    // outlives the check.
    return !IsPascalReservedWord(Node->TokenTextView(scratch));
}

void LoadPascalGrammar(TatSyntaxParser &parser) {
    // Set first, so that NoTerminals() holds the rules built from these lines when prId (52, the
    // <id> line) is looked up next.
    parser.SetGrammar(std::vector<UString>(kLines.begin(), kLines.end()));
    parser.NoTerminals()[prId]->OnAcceptNode = PascalIdAcceptNode;
    parser.SetStringDelimitter(u'\'');
    TSyntaxComments &c = parser.Comments();
    // Drops any comment styles the parser had, so exactly these three apply; the // style ends at
    // CR, which on CR LF text leaves the LF after it.
    c.Clear();
    c.Add(u"{", u"}");
    c.Add(u"(*", u"*)");
    c.Add(u"//", u"\r");
}

} // namespace tarn
