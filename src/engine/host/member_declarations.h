#pragma once
// Declaration texts of registry members for a host editing Pascal scripts: the registry's
// method and property records adapted to the signatures the Pascal refactoring builds its
// texts from.
#include "codec/ustring.h"
#include "engine/pascal/pascal_refactor.h"

namespace tarn {

class TatMethod;
class TatProperty;

// Name, result, and per argument its name, declared type text, default text and whether it
// is passed by reference.
TatMethodSignature MethodSignatureOf(const TatMethod &method);
TatPropertySignature PropertySignatureOf(const TatProperty &property);

// "function Copy(S: string; Index: integer; Count: integer)", "procedure Beep".
UString BuildMethodHeader(const TatMethod &method);
// "property Items[Index]".
UString BuildPropertyDeclaration(const TatProperty &property);

} // namespace tarn
