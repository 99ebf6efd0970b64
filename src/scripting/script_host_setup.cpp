#include "scripting/script_host_setup.h"

#include "engine/host/scripter.h"
#include "scripting/libs/program_libraries.h"

#include <algorithm>

namespace tarn {

namespace {

bool hasCode(const UString &source)
{
    return std::any_of(source.begin(), source.end(), [](char16_t c) { return c > u' '; });
}

} // namespace

void Configure_Scripter(TatCustomScripter &scripter)
{
    scripter.SetSourceText(u"ShowMessage('Hello world!');");
    scripter.SetSaveCompiledCode(false);
    scripter.SetShortBooleanEval(false);
    TScripterLibraryOptions &lib = scripter.LibOptions;
    lib.SearchPath = {u"$(CURDIR)", u"$(APPDIR)"};
    lib.SourceFileExt = u".psc";
    lib.CompiledFileExt = u".pcu";
    lib.UseScriptFiles = false;
}

void Load_Program_Libraries(TatCustomScripter &scripter)
{
    RegisterScriptingLibraries();
    for (const char16_t *name : {u"qrvmTBytes", u"uHEXFunction", u"uPlotFunction"})
        scripter.LoadLibrary(name, true, false);
}

void Bind_Program_Strings(TatCustomScripter &scripter, TProgramStrings &strings)
{
    scripter.AddVariable(u"CODE_Recv_Buf", strings.CODE_Recv_Buf);
    scripter.AddVariable(u"CODE_Send_Buf", strings.CODE_Send_Buf);
    scripter.AddVariable(u"CODE_Buffer", strings.CODE_Buffer);
}

TProgramScripter::TProgramScripter()
{
    // A scripter loads the automatic libraries (the system library) when it is constructed,
    // so they are registered first.
    RegisterScriptingLibraries();
    FScripter = std::make_unique<TatPascalScripter>();
    Configure_Scripter(*FScripter);
    Load_Program_Libraries(*FScripter);
}

TProgramScripter::~TProgramScripter() = default;

void TProgramScripter::Register_ScriptObjects()
{
    if (FRegistered)
        return;
    FRegistered = true;
    Bind_Program_Strings(*FScripter, FStrings);
    TScriptApplication::DefineClass(*FScripter);
    FScripter->AddObject(u"Application", &FApplication);
}

TBytes TProgramScripter::Run_Routine(const UString &routine, const UString &source, const TBytes &B)
{
    // Refused while a run is in progress ("Cannot change script source code while script
    // is running."). A changed text compiles anew at the call; an unchanged one keeps its
    // compiled code and runs as if compiled again (its globals start anew).
    FScripter->SetSourceText(source);
    if (!hasCode(source))
        throw Exception(kNoScriptCode);
    // The argument list holds one element, the byte array: passed bare, its bytes would be
    // taken as separate arguments.
    const Variant args = Variant::createVector({Variant::fromBytes(B)});
    const Variant result = FScripter->ExecuteSubroutine(routine, args);
    return result.deref().toBytes();
}

} // namespace tarn
