#pragma once
// The object scripts see as `Application`: the program's title and file, and the few
// application services a script may reasonably want (letting the program serve its events
// during a long run, a message box with buttons, ending the program). QtCore only, so the
// window and the headless runner bind the same object.
#include "engine/host/component.h"

namespace tarn {

class TatPascalScripter;

class TScriptApplication : public TComponent {
    TARN_HOST_CLASS(TScriptApplication, TComponent)
public:
    TScriptApplication();
    // Registers the class "TScriptApplication" and its members in the scripter.
    static void DefineClass(TatPascalScripter &scripter);
};

} // namespace tarn
