/*
 * Converts registry method and property records into the signature structures of the Pascal
 * refactoring, which then builds the declaration text from them.
 */
#include "engine/host/member_declarations.h"

#include "engine/host/class_members.h"

namespace tarn {

TatMethodSignature MethodSignatureOf(const TatMethod &method)
{
    TatMethodSignature sig;
    sig.Name = method.Name();
    sig.HasResult = method.ResultDataType != tkNone;
    const TatDataDefs &defs = method.ArgDefs();
    // Parameters follow ArgCount; arguments beyond the filled definitions keep an empty name, type
    // text and default text.
    for (int i = 0; i < method.ArgCount(); ++i) {
        TatParamSignature &p = sig.Params.emplace_back();
        if (i < defs.Count()) {
            p.Name = defs[i].Name;
            p.TypeName = defs[i].DataTypeName;
            p.DefaultText = defs[i].DefaultValueText;
        }
        // The mask alone marks arguments of methods whose definitions were never filled.
        p.ByRef = method.IsByRefArg(i) || (i < 32 && (std::uint32_t(method.ByRefArgMask) >> i & 1u));
    }
    return sig;
}

TatPropertySignature PropertySignatureOf(const TatProperty &property)
{
    return TatPropertySignature{property.Name(), property.IndexCount};
}

UString BuildMethodHeader(const TatMethod &method)
{
    return TatPascalRefactor::BuildMethodHeader(MethodSignatureOf(method));
}

UString BuildPropertyDeclaration(const TatProperty &property)
{
    return TatPascalRefactor::BuildPropertyDeclaration(PropertySignatureOf(property));
}

} // namespace tarn
