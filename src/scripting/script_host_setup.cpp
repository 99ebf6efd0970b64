#include "scripting/script_host_setup.h"

#include "engine/host/scripter.h"
#include "scripting/libs/program_libraries.h"

namespace tarn {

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
    for (const char16_t *name : {u"qrvmTBytes", u"uHEXFunction"})
        scripter.LoadLibrary(name, true, false);
}

void Bind_Program_Strings(TatCustomScripter &scripter, TProgramStrings &strings)
{
    scripter.AddVariable(u"CODE_Recv_Buf", strings.CODE_Recv_Buf);
    scripter.AddVariable(u"CODE_Send_Buf", strings.CODE_Send_Buf);
    scripter.AddVariable(u"CODE_Buffer", strings.CODE_Buffer);
}

} // namespace tarn
