/*
 * Implements the members of registry classes: methods with their argument definitions, and
 * properties with their accessors. Changing a name or a class flag calls Invalidate, which marks
 * the owning list's name index stale and records a registry change. AssignFrom copies a member
 * field by field and moves accessor bindings that point at the source onto the copy. The property
 * accessors run inside the virtual machine. The published ones fetch the current host object and
 * convert between Variant and the kind in PropInfo. The value and variable ones read Value or the
 * bound host address.
 */
#include "engine/host/class_members.h"

#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"

namespace tarn {

namespace {

UString trimmed(UStringView s)
{
    // Anything at or below the blank, control characters included, is trimmed from both ends.
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= u' ')
        ++b;
    while (e > b && s[e - 1] <= u' ')
        --e;
    return UString(s.substr(b, e - b));
}

// A binding to the source member itself follows the copy (generated accessors read the
// member they are bound to); any other binding stays.
TMachineProc rebound(TMachineProc proc, const void *source, void *copy)
{
    // Bindings to any other object are returned unchanged.
    if (proc.Object == source)
        proc.Object = copy;
    return proc;
}

} // namespace

// ---- argument definitions -------------------------------------------------------------------

TatDataDef &TatDataDefs::Add(const UString &name, TatTypeKind dataType, TatArgumentModifier modifier)
{
    // No duplicate check is made. The returned reference points into the vector, so the next Add
    // or Resize invalidates it.
    TatDataDef &d = items_.emplace_back();
    d.Name = name;
    d.DataType = dataType;
    d.Modifier = modifier;
    return d;
}

// ---- common member part ----------------------------------------------------------------------

void TatMember::SetName(const UString &name)
{
    FName = name;
    // The next Find then rebuilds the index with the new name.
    Invalidate();
}

void TatMember::Invalidate()
{
    // A member not yet added to a list has no FList, so nothing is marked.
    if (FList)
        FList->Invalidate();
}

TatScripterRegistry *TatMember::Scripter() const
{
    return FClass ? FClass->Scripter() : nullptr;
}

void TatMember::StampLibContext()
{
    // A name that was set explicitly or stamped earlier is kept.
    if (!FLibContext.empty())
        return;
    // Without an owning class or registry, the context stays empty.
    if (TatScripterRegistry *s = Scripter())
        FLibContext = s->LibraryNameUnderRegistration();
}

// ---- methods ----------------------------------------------------------------------------------

void TatMethod::SetArgCount(int n)
{
    // Negative counts become zero. Resizing keeps the definitions below the new count.
    FArgCount = n < 0 ? 0 : n;
    FArgDefs.Resize(FArgCount);
}

void TatMethod::SetIsClassMethod(bool v)
{
    FIsClassMethod = v;
    // The flag decides membership in the class-only index, so that index must be rebuilt.
    Invalidate();
}

void TatMethod::SetVarArgs(std::initializer_list<int> argi)
{
    SetVarArgs(std::vector<int>(argi));
}

void TatMethod::SetVarArgs(const std::vector<int> &argi)
{
    FArgDefs.Resize(FArgCount);
    // The mask is rebuilt from scratch on each call.
    ByRefArgMask = 0;
    for (int k : argi) {
        // An index at or above the argument count has no definition to mark.
        if (k < 0 || k >= FArgCount || k > 31)
            continue;
        FArgDefs[k].Modifier = moVar;
        ByRefArgMask |= std::int32_t(1u << unsigned(k));
    }
    if (!atClass())
        return;
    // The call on each matching descendant method repeats the propagation from that method's own
    // class.
    for (TatClass *d : atClass()->Descendants())
        if (TatMethod *m = d->MethodByName(Name()); m && m != this && m->ArgCount() == FArgCount)
            m->SetVarArgs(argi);
}

bool TatMethod::IsByRefArg(int n) const
{
    // Out-of-range indexes give false.
    return n >= 0 && n < FArgDefs.Count() && FArgDefs[n].Modifier == moVar;
}

void TatMethod::UpdateParameterHints(const UString &hints)
{
    UString rest = trimmed(hints);
    // Segments split at ';' go to the arguments in order. Extra segments are ignored, and
    // arguments without a segment keep their definitions. "ABytes: TBytes; Size: Integer = 0"
    // gives ABytes of type TBytes, then Size of type Integer with default 0.
    for (int i = 0; !rest.empty() && i < FArgDefs.Count(); ++i) {
        UString segment;
        const size_t semi = rest.find(u';');
        if (semi == UString::npos) {
            segment = rest;
            rest.clear();
        } else {
            segment = rest.substr(0, semi);
            rest.erase(0, semi + 1);
        }
        TatDataDef &d = FArgDefs[i];
        d.DefaultValueText.clear();
        d.DataTypeName.clear();
        // The default is cut off before the type, so a ':' inside a default stays in the default.
        if (size_t eq = segment.find(u'='); eq != UString::npos) {
            d.DefaultValueText = trimmed(UStringView(segment).substr(eq + 1));
            segment.erase(eq);
        }
        if (size_t colon = segment.find(u':'); colon != UString::npos) {
            d.DataTypeName = trimmed(UStringView(segment).substr(colon + 1));
            segment.erase(colon);
        }
        d.Name = trimmed(segment);
    }
}

UString TatMethod::ResultTypeName() const
{
    // The order is type info first, then the declared class name, then a generic name by kind.
    // Other kinds give an empty text.
    if (ResultType)
        return ResultType->Name;
    if (!ResultClassName.empty())
        return ResultClassName;
    switch (ResultDataType) {
    case tkInteger:
    case tkInt64:
        return u"Integer";
    case tkFloat:
        return u"Double";
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        return u"string";
    default:
        return {};
    }
}

namespace {

bool updateObjectInfo(TatScripterRegistry *scripter, TatTypeKind kind, TClass cls, const UString &className,
                      TatClass *&currentClass)
{
    // Only a class-typed member with a host class, a registry and no deferral is looked up, and
    // only that path can return true. Other class or variant kinds get the variant class, and all
    // remaining kinds get null.
    const bool deferring = scripter && scripter->DeferObjectResolution;
    if (kind == tkClass && cls && !deferring && scripter)
        return scripter->Classes().TestCheckLoaded(cls, currentClass, className);
    if (kind == tkClass || kind == tkVariant) {
        currentClass = TatScripterRegistry::VariantClass();
        return false;
    }
    currentClass = nullptr;
    return false;
}

} // namespace

bool TatMethod::UpdateObjectInfo(TatClass *&currentClass)
{
    return updateObjectInfo(Scripter(), ResultDataType, ResultClass, ResultClassName, currentClass);
}

void TatMethod::AssignFrom(const TatMethod &source)
{
    SetName(source.Name());
    // Without rebinding, a generated accessor on the copy would keep reading the source member.
    Proc = rebound(source.Proc, &source, this);
    ResultDataType = source.ResultDataType;
    ResultType = source.ResultType;
    // The count is set first so that the copy loop indexes within the resized definitions.
    SetArgCount(source.ArgCount());
    DefArgCount = source.DefArgCount;
    Code = source.Code;
    ResultClass = source.ResultClass;
    for (int i = 0; i < FArgCount && i < source.FArgDefs.Count(); ++i)
        FArgDefs[i] = source.FArgDefs[i];
    SetIsClassMethod(source.IsClassMethod());
    // The mask is copied directly rather than through SetVarArgs, so descendants are not updated.
    ByRefArgMask = source.ByRefArgMask;
}

// ---- properties ---------------------------------------------------------------------------------

void TatProperty::SetIsClassProp(bool v)
{
    FIsClassProp = v;
    Invalidate();
}

UString TatProperty::PropTypeName() const
{
    // The same order as ResultTypeName, with PropInfo's declared type as the last source.
    if (PropType)
        return PropType->Name;
    if (!PropertyClassName.empty())
        return PropertyClassName;
    if (PropInfo && PropInfo->PropType)
        return PropInfo->PropType->Name;
    return {};
}

bool TatProperty::UpdateObjectInfo(TatClass *&currentClass)
{
    return updateObjectInfo(Scripter(), DataType, PropertyClass, PropertyClassName, currentClass);
}

void TatProperty::AssignFrom(const TatProperty &source)
{
    SetName(source.Name());
    DataType = source.DataType;
    Getter = rebound(source.Getter, &source, this);
    Setter = rebound(source.Setter, &source, this);
    PropertyClass = source.PropertyClass;
    PropInfo = source.PropInfo;
    EventInfo = source.EventInfo;
    PropType = source.PropType;
    Value = source.Value;
    Variable = source.Variable;
    SetIsClassProp(source.IsClassProp());
    IndexCount = source.IndexCount;
}

namespace {

TObject &publishedObject(TatVirtualMachine &machine, const TatProperty &p)
{
    TObject *o = CurrentHostObject(machine);
    // Without a current host object, the machine reports a runtime error naming the property.
    if (!o)
        machine.RuntimeError(FormatMessage(u"Object required to access property: '%s'", {p.Name()}));
    return *o;
}

// An enumeration value from a script value: numbers as they are (reals rounded), text by
// value name without regard to case (-1 when unknown), Boolean 1 or 0, Null 0.
std::int64_t enumOrdinal(const Variant &arg, const TatTypeInfo *type)
{
    const Variant &v = arg.deref();
    if (v.isString()) {
        // Text is matched against EnumNames without regard to case. With names {Low, High} and
        // MinValue 1, "high" gives 2.
        if (type)
            for (size_t i = 0; i < type->EnumNames.size(); ++i)
                if (SameText(type->EnumNames[i], v.rawString()))
                    return type->MinValue + std::int64_t(i);
        return -1;
    }
    if (v.isBoolean())
        return v.rawBoolean() ? 1 : 0;
    if (v.isNull() || v.isEmpty())
        return 0;
    return v.toHostInt64();
}

} // namespace

void TatProperty::PublishedGetter(TatVirtualMachine &machine)
{
    // A property without a published getter returns without setting any output.
    if (!PropInfo || !PropInfo->Get)
        return;
    const Variant raw = PropInfo->Get(publishedObject(machine, *this));
    Variant out;
    switch (PropInfo->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkSet:
        // Ordinals are narrowed to 32 bits for scripts.
        out = Variant(std::int32_t(raw.toInt64()));
        break;
    case tkEnumeration:
        // Boolean-typed enumerations give a Boolean: any non-zero ordinal is true.
        if (PropInfo->PropType && PropInfo->PropType->BooleanType)
            out = Variant(raw.toInt64() != 0);
        else
            out = Variant(std::int32_t(raw.toInt64()));
        break;
    case tkInt64:
        out = Variant(raw.toInt64());
        break;
    case tkFloat:
        out = Variant(raw.toDouble());
        break;
    case tkString:
    case tkLString:
    case tkUString:
    case tkWString:
        out = Variant(raw.toUString());
        break;
    case tkClass:
    case tkVariant:
        out = raw;
        break;
    default: // host events are translated by the event layer; other kinds have no value
        out = Variant::null();
        break;
    }
    machine.ReturnOutputArg(out);
}

void TatProperty::PublishedSetter(TatVirtualMachine &machine)
{
    if (!PropInfo || !PropInfo->Set)
        return;
    TObject &object = publishedObject(machine, *this);
    Variant value;
    switch (PropInfo->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
        value = Variant(std::int64_t(machine.GetInputArgAsInteger(0)));
        break;
    case tkSet: {
        const Variant arg = machine.GetInputArg(0);
        std::int64_t mask = 0;
        // An array sets one bit per element ordinal, masked to 0..31. Ordinals 0 and 3 give the
        // mask 9. A non-array argument is taken as the mask itself.
        if (arg.isArray()) {
            const TatTypeInfo *element = PropInfo->PropType ? PropInfo->PropType->ElementType : nullptr;
            for (int i = arg.arrayLowBound(1), high = arg.arrayHighBound(1); i <= high; ++i)
                mask |= std::int64_t(1) << (enumOrdinal(arg.arrayGet({i}), element) & 31);
        } else {
            mask = enumOrdinal(arg, nullptr);
        }
        value = Variant(mask);
        break;
    }
    case tkEnumeration:
        value = Variant(enumOrdinal(machine.GetInputArg(0), PropInfo->PropType));
        break;
    case tkInt64:
        value = Variant(machine.GetInputArgAsInt64(0));
        break;
    case tkFloat:
        value = Variant(machine.GetInputArgAsFloat(0));
        break;
    case tkString:
    case tkLString:
    case tkUString:
        value = Variant(machine.GetInputArgAsString(0));
        break;
    case tkWString:
        value = Variant(machine.GetInputArgAsWideString(0));
        break;
    case tkClass:
        value = ObjectToVariant(InputArgObject(machine, 0));
        break;
    case tkVariant:
        value = machine.GetInputArg(0);
        break;
    default:
        // Kinds with no conversion return without calling Set.
        return;
    }
    PropInfo->Set(object, value);
}

void TatProperty::ValueGetter(TatVirtualMachine &machine)
{
    // Value is returned as stored.
    machine.ReturnOutputArg(Value);
}

void TatProperty::VariableGetter(TatVirtualMachine &machine)
{
    void *a = Variable.Address;
    switch (Variable.Kind) {
    case TatHostVarKind::Variant:
        machine.ReturnOutputArg(*static_cast<Variant *>(a));
        break;
    case TatHostVarKind::Extended:
        // The long double is narrowed to double before it reaches the script.
        machine.ReturnOutputArg(Variant(double(*static_cast<long double *>(a))));
        break;
    case TatHostVarKind::Double:
        machine.ReturnOutputArg(Variant(*static_cast<double *>(a)));
        break;
    case TatHostVarKind::String:
        machine.ReturnOutputArg(Variant(*static_cast<UString *>(a)));
        break;
    case TatHostVarKind::Integer:
        machine.ReturnOutputArg(Variant(*static_cast<std::int32_t *>(a)));
        break;
    case TatHostVarKind::Boolean:
        machine.ReturnOutputArg(Variant(*static_cast<bool *>(a)));
        break;
    case TatHostVarKind::None:
        break;
    }
}

void TatProperty::VariableSetter(TatVirtualMachine &machine)
{
    // The argument is read once. Each kind then converts it to the host type found at
    // Variable.Address.
    const Variant v = machine.GetInputArg(0);
    void *a = Variable.Address;
    switch (Variable.Kind) {
    case TatHostVarKind::Variant:
        *static_cast<Variant *>(a) = v;
        break;
    case TatHostVarKind::Extended:
        *static_cast<long double *>(a) = v.toDouble();
        break;
    case TatHostVarKind::Double:
        *static_cast<double *>(a) = v.toDouble();
        break;
    case TatHostVarKind::String:
        *static_cast<UString *>(a) = v.toUString();
        break;
    case TatHostVarKind::Integer:
        *static_cast<std::int32_t *>(a) = v.toInteger();
        break;
    case TatHostVarKind::Boolean:
        *static_cast<bool *>(a) = v.toBoolean();
        break;
    case TatHostVarKind::None:
        break;
    }
}

} // namespace tarn
