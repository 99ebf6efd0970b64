#pragma once
// The rules of a grammar: one TNoTerminal per line of grammar text, in an ordered
// collection whose indexes the compiled syntax strings refer to.
#include "engine/parser/match_program.h"
#include "engine/parser/parser_types.h"

#include <memory>
#include <vector>

namespace tarn {

class TNoTerminals;

class TNoTerminal {
public:
    TNoTerminal(TNoTerminals *collection, UString ids, UString syntax)
        : FIdS(std::move(ids)), FSyntax(syntax), FSyntaxText(std::move(syntax)), FNoTerminals(collection) {}

    const UString &IdS() const { return FIdS; }
    // The rule text with every reference replaced by the referenced rule's index.
    const UString &Syntax() const { return FSyntax; }
    const UString &SyntaxText() const { return FSyntaxText; }
    bool ReverseScanning() const { return FReverseScanning; }
    void SetReverseScanning(bool v) { FReverseScanning = v; }
    TNoTerminals *NoTerminals() const { return FNoTerminals; }
    int Index() const;

    void AssignNodeScanningEvents(TNodeScanProc AOnBeforeNodeScan, TNodeScanProc AOnAfterNodeScan) {
        OnBeforeNodeScan = std::move(AOnBeforeNodeScan);
        OnAfterNodeScan = std::move(AOnAfterNodeScan);
    }

    TNodeScanProc OnBeforeNodeScan;      // before a node's children are walked
    TNodeScanProc OnAfterNodeScan;       // after them
    // May veto a node right after it matched. It may look at the node's text, its children
    // and the rules of its parent and grandparent, no further: the matcher remembers failed
    // attempts by those.
    TAcceptNodeProc OnAcceptNode;
    TAcceptCharProc OnAcceptCharacter;   // decides the '&' element inside this rule
    TNodeStringChangeProc OnNodeStringChange; // replacement text for RebuildFromNodes

private:
    friend class TNoTerminals;
    UString FIdS;
    UString FSyntax;
    UString FSyntaxText;
    bool FReverseScanning = false;
    TNoTerminals *FNoTerminals;
};

class TNoTerminals {
public:
    TNoTerminals() = default;
    TNoTerminals(const TNoTerminals &) = delete;
    TNoTerminals &operator=(const TNoTerminals &) = delete;

    TNoTerminal *Add(UString AIdS, UString ASyntax);
    void Delete(int i); // ignored when out of range
    int IndexOf(UStringView IdS) const;
    // Replaces every rule by the lines of a grammar ("<name>flags:syntax" each).
    // Raises EParserError for a reference to an unknown rule and for a repetition that
    // could match without consuming input.
    void LoadFromStrings(const std::vector<UString> &List);
    TNoTerminal *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    TNoTerminal *operator[](int Index) const { return FItems[size_t(Index)].get(); }
    int Count() const { return int(FItems.size()); }
    void Clear();

    // The compiled elements of every rule, rebuilt when the rules changed.
    const MatchProgram &Program();

private:
    void buildProgram();

    std::vector<std::unique_ptr<TNoTerminal>> FItems;
    MatchProgram FProgram;
    bool FProgramValid = false;
};

} // namespace tarn
