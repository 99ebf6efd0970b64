/*
 * Gives TatScripterLink its default behaviour: class lookup by walking the registry, error reports
 * that always throw, and library entry points that throw because no library support exists here,
 * for hosts to override. It also finds registry entries near a stored index and builds the
 * exceptions used when a script has no scripter.
 */
#include "engine/runtime/scripter_link.h"

#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/virtual_machine.h"

namespace tarn {

TatClass *TatScripterLink::FindClass(const UString &name) const
{
    // Linear and case-insensitive; null registry entries are skipped and the first match wins.
    for (int i = 0, n = ClassCount(); i < n; ++i) {
        TatClass *c = ClassByIndex(i);
        if (c && SameText(ClassName(c), name))
            return c;
    }
    return nullptr;
}

void TatScripterLink::ReportCompileError(const UString &msg, int row, int col, TatScript &)
{
    RaiseCompileError(msg, row, col);
}

void TatScripterLink::ReportRuntimeError(const UString &msg, TatScript &script)
{
    RaiseRuntimeError(msg, script);
}

// Always throws; a host with external-call support overrides this.
void TatScripterLink::PrepareExternalRoutine(TatScript &, TatRoutineInfo &routine)
{
    throw EatRuntimeError(FormatMessage(u"External routine '%s' cannot be declared: no library support", {routine.Name()}));
}

void TatScripterLink::LoadUnitLibrary(TatScript &, const UString &unitName, bool, bool)
{
    throw Exception(FormatMessage(u"Library '%s' cannot be loaded: no library support", {unitName}));
}

void *TatScripterLink::RegisterScriptLibrary(TatScript &, const UString &name)
{
    throw EatRuntimeError(FormatMessage(u"Script cannot be registered as library '%s': no library support", {name}));
}

namespace {
// Clamps index into 0..count-1, tests it, then tests one below and one above at each growing
// distance, below first. Example: count 5, index 2, name at 4: checks 2, 1, 3, 0, 4 and returns 4.
template <class NameAt>
int searchOutward(int count, int index, const UString &name, NameAt nameAt)
{
    if (count <= 0)
        return -1;
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    if (SameText(nameAt(index), name))
        return index;
    for (int d = 1; index - d >= 0 || index + d < count; ++d) {
        if (index - d >= 0 && SameText(nameAt(index - d), name))
            return index - d;
        if (index + d < count && SameText(nameAt(index + d), name))
            return index + d;
    }
    return -1;
}
} // namespace

int FindClassIndexNear(const TatScripterLink &link, int index, const UString &name)
{
    return searchOutward(link.ClassCount(), index, name, [&](int i) { return link.ClassName(link.ClassByIndex(i)); });
}

int FindMethodIndexNear(const TatScripterLink &link, const TatClass *cls, int index, const UString &name)
{
    return searchOutward(link.MethodCount(cls), index, name, [&](int i) { return link.MethodName(cls, i); });
}

int FindPropertyIndexNear(const TatScripterLink &link, const TatClass *cls, int index, const UString &name)
{
    return searchOutward(link.PropertyCount(cls), index, name, [&](int i) { return link.PropertyName(cls, i); });
}

void RaiseCompileError(const UString &msg, int row, int col)
{
    // "Missing x" at row 3, column 7 becomes "Missing x.\r\nSource position: 3,7".
    throw EatCompileError(msg + u".\r\nSource position: " + IntToUStr(row) + u"," + IntToUStr(col));
}

void RaiseRuntimeError(const UString &msg, TatScript &script)
{
    int row = 0, col = 0;
    TatVirtualMachine *vm = script.VirtualMachine();
    // Row and column stay 0 when there is no machine or no current instruction.
    if (vm && vm->CurrentInstruction())
        script.InstructionRowCol(*vm->CurrentInstruction(), row, col);
    UString text = msg;
    // The script's own unit name wins over the one in its script info.
    UString unit = script.UnitName().empty() ? script.ScriptInfo().UnitName() : script.UnitName();
    if (!unit.empty())
        text = u"File library " + unit + u": " + text;
    throw EatScripterRuntime(&script, row, col, text);
}

} // namespace tarn
