#include "engine/parser/no_terminals.h"

namespace tarn {

int TNoTerminal::Index() const {
    if (!FNoTerminals) return -1;
    for (int i = 0; i < FNoTerminals->Count(); ++i)
        if (FNoTerminals->GetItem(i) == this) return i;
    return -1;
}

TNoTerminal *TNoTerminals::Add(UString AIdS, UString ASyntax) {
    FItems.push_back(std::make_unique<TNoTerminal>(this, std::move(AIdS), std::move(ASyntax)));
    FProgramValid = false;
    return FItems.back().get();
}

void TNoTerminals::Delete(int i) {
    if (i < 0 || i >= Count()) return;
    FItems.erase(FItems.begin() + i);
    FProgramValid = false;
}

void TNoTerminals::Clear() {
    FItems.clear();
    FProgramValid = false;
}

int TNoTerminals::IndexOf(UStringView IdS) const {
    for (int i = 0; i < Count(); ++i)
        if (sameTextAscii(FItems[size_t(i)]->FIdS, IdS)) return i;
    return -1;
}

void TNoTerminals::LoadFromStrings(const std::vector<UString> &List) {
    Clear();
    for (const UString &line : List) {
        const size_t lt = line.find(u'<');
        const size_t gt = line.find(u'>');
        UString name;
        if (lt != UString::npos && gt != UString::npos && gt > lt) name = line.substr(lt + 1, gt - lt - 1);
        const size_t colon = line.find(u':');
        UString flags;
        if (gt != UString::npos && colon != UString::npos && colon > gt) flags = line.substr(gt + 1, colon - gt - 1);
        UString syntax = colon == UString::npos ? UString() : line.substr(colon + 1);
        TNoTerminal *rule = Add(std::move(name), std::move(syntax));
        rule->FReverseScanning = flags.find(u'R') != UString::npos;
    }
    // Second pass, so that forward references resolve. The quoted state deliberately
    // carries from one rule to the next.
    bool quoted = false;
    for (auto &rule : FItems) {
        const UString &text = rule->FSyntaxText;
        UString out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'"') {
                quoted = !quoted;
                out += c;
            } else if (!quoted && c == u'<') {
                const size_t close = text.find(u'>', i + 1);
                // "<>" stays as written: an empty subexpression, reported when reached.
                if (close == UString::npos || close == i + 1) {
                    out += c;
                    continue;
                }
                const UStringView ref = UStringView(text).substr(i + 1, close - i - 1);
                const int index = IndexOf(ref);
                if (index < 0) {
                    UString msg = u"Incorrect grammar. Unknown rule '";
                    msg += ref;
                    msg += u"' referenced on '";
                    msg += rule->FIdS;
                    msg += u"'";
                    throw EParserError(msg);
                }
                out += u'<';
                out += fromLatin1(std::to_string(index));
                out += u'>';
                i = close;
            } else {
                out += c;
            }
        }
        rule->FSyntax = std::move(out);
    }
    buildProgram();
}

void TNoTerminals::buildProgram() {
    FProgram.clear();
    for (auto &rule : FItems) {
        const size_t from = FProgram.elems.size();
        FProgram.ruleSeq.push_back(FProgram.compileRule(rule->FSyntax));
        for (size_t i = from; i < FProgram.elems.size(); ++i) {
            const MatchElem &e = FProgram.elems[i];
            if (e.kind == MatchKind::Ref && (e.arg < 0 || e.arg >= Count())) {
                // Reached only through rules added by hand or a quote left open by an
                // earlier rule; the loader names unknown rules itself.
                UString msg = u"Incorrect grammar. Unknown rule referenced on '";
                msg += rule->FIdS;
                msg += u"'";
                throw EParserError(msg);
            }
        }
    }
    const int bad = FProgram.findEmptyRepetition();
    if (bad >= 0) {
        UString msg = u"Incorrect grammar. Repetition matches empty input on '";
        msg += FItems[size_t(bad)]->FIdS;
        msg += u"'";
        throw EParserError(msg);
    }
    FProgramValid = true;
}

const MatchProgram &TNoTerminals::Program() {
    if (!FProgramValid) buildProgram();
    return FProgram;
}

} // namespace tarn
