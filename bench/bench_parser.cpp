// The reply path recompiles the user's script for every received block, so parsing the
// script is on the hot path. Reports the time and the parser's Effort (match calls).
#include "engine/pascal/pascal_grammar.h"
#include "scripting/templates.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

using namespace tarn;

namespace {

// A script of about 2 000 lines mixing the constructs real scripts use.
UString generatedScript() {
    std::string s = "program Generated;\r\nvar Total, Buf: string;\r\n";
    int lines = 2;
    for (int r = 0; lines < 1990; ++r) {
        const std::string n = std::to_string(r);
        s += "function Step" + n + "(B; var Count: integer): integer;\r\n"
             "var i, j : integer; // scratch\r\n"
             "begin\r\n"
             "  Count := BytesLength(B) + " + n + ";\r\n"
             "  for i := 0 to Count - 1 do\r\n"
             "  begin\r\n"
             "    j := (i * 3 + $1F) mod 7;\r\n"
             "    if (j >= 2) and not Done(j) then\r\n"
             "      Buf := Buf + IntToStr(j) + ' ' { inline note }\r\n"
             "    else\r\n"
             "      Buf := Copy(Buf, 1, Length(Buf) - 1);\r\n"
             "  end;\r\n"
             "  case Count of\r\n"
             "    1, 2: Result := -1;\r\n"
             "    3: Result := List.Items[i].Value;\r\n"
             "  else Result := 2.5e-3;\r\n"
             "  end;\r\n"
             "  try\r\n"
             "    Total := Total + #13#10'line''s end';\r\n"
             "  except\r\n"
             "    To_Log('failed');\r\n"
             "  end;\r\n"
             "end;\r\n\r\n";
        lines += 24;
    }
    s += "begin\r\n  Step0(Buf, Total);\r\nend.\r\n";
    return fromUtf8(s);
}

void parseBench(benchmark::State &state, const UString &source) {
    TatSyntaxParser parser;
    LoadPascalGrammar(parser);
    parser.SetStringsText(source);
    TParsingResults results;
    for (auto _ : state) {
        parser.CheckLanguage(results);
        benchmark::DoNotOptimize(results.Result);
    }
    if (results.Result != srCorrect) state.SkipWithError("script did not parse");
    state.counters["Effort"] = parser.Effort();
    state.counters["chars"] = double(parser.Input().size());
}

void BM_ParseTemplateReceive(benchmark::State &state) {
    parseBench(state, Template_Receive());
}
BENCHMARK(BM_ParseTemplateReceive)->Unit(benchmark::kMicrosecond);

void BM_ParseGenerated2000Lines(benchmark::State &state) {
    static const UString source = generatedScript();
    parseBench(state, source);
}
BENCHMARK(BM_ParseGenerated2000Lines)->Unit(benchmark::kMicrosecond);

// A large script of plain statements, about one parse node per character: the heap the
// first parse of a fresh parser takes, per character of input (nodes, child lists, the
// pool's tables), besides the time.
UString statementScript(std::size_t chars) {
    std::string s = "var x, y, i;\r\nbegin\r\n";
    for (int r = 0; s.size() < chars; ++r)
        s += r % 2 ? "  x := x + 1;\r\n" : "  if (x > y) and (i <> 3) then x := Copy(y, 1, i) + 'abc' else y := y * 2;\r\n";
    return fromUtf8(s + "end.\r\n");
}

void BM_ParseStatements4MB(benchmark::State &state) {
    static const UString source = statementScript(std::size_t(4) << 20);
    double bytesPerChar = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto parser = std::make_unique<TatSyntaxParser>();
        LoadPascalGrammar(*parser);
        parser->SetStringsText(source);
        TParsingResults results;
        const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        state.ResumeTiming();
        parser->CheckLanguage(results);
        state.PauseTiming();
        bytesPerChar = double(mallinfo2().uordblks + mallinfo2().hblkhd - before) / double(source.size());
        if (results.Result != srCorrect) state.SkipWithError("script did not parse");
        parser.reset();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_char"] = bytesPerChar;
    state.counters["chars"] = double(source.size());
}
BENCHMARK(BM_ParseStatements4MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading the grammar happens once per script object; measured to keep it cheap.
void BM_LoadPascalGrammar(benchmark::State &state) {
    for (auto _ : state) {
        TatSyntaxParser parser;
        LoadPascalGrammar(parser);
        benchmark::DoNotOptimize(parser.NoTerminals().Count());
    }
}
BENCHMARK(BM_LoadPascalGrammar)->Unit(benchmark::kMicrosecond);

} // namespace
