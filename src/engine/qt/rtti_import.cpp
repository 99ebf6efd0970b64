/*
 * Imports Qt meta-object members into the scripter's class registry and converts values between
 * script Variants and QVariants. TQtTypeImporter, installed by InstallMetaObjectImport, defines
 * methods, properties and gadget fields that all share a few generic accessors carrying no member
 * identity. At call time those accessors recover the meta-object from the current object, class or
 * record wrapper and look up the member by the name the script used. Arguments pass through
 * ScrPrepareValue into typed QVariants, methods run through Qt's generic invocation, and results
 * and var arguments come back through ValueOf. ScrTypeKind decides the script type kind both when
 * members are defined and when values are converted.
 */
#include "engine/qt/rtti_import.h"

#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/rtti_import.h"
#include "engine/host/scripter_registry.h"
#include "engine/qt/meta_classes.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/virtual_machine.h"

#include <QByteArray>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarn {

namespace {

// Every failed conversion in ScrPrepareValue reports this one message, whatever the reason.
constexpr const char16_t *kInvalidCast = u"Invalid class typecast";
// Qt's generic invocation passes at most this many arguments.
constexpr int kMaxInvokeArgs = 10;

UString toUString(const QString &s)
{
    // QString already stores UTF-16, so its code units are copied as char16_t with no transcoding;
    // the length counts code units, not characters.
    return UString(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

QString toQString(const UString &s)
{
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

UString nameOf(const QByteArray &name)
{
    // The length comes from size(), not from a terminator, so the whole byte array is decoded as
    // UTF-8.
    return fromUtf8(std::string(name.constData(), size_t(name.size())));
}

bool isFlagsType(QMetaType t)
{
    // Q_FLAG types report IsEnumeration just like plain enums; only the "QFlags<" prefix of the
    // type name tells them apart.
    return (t.flags() & QMetaType::IsEnumeration) && QByteArray(t.name()).startsWith("QFlags<");
}

bool isEnumType(QMetaType t)
{
    return (t.flags() & QMetaType::IsEnumeration) && !isFlagsType(t);
}

bool isObjectType(QMetaType t)
{
    // The meta-object is required as well, because HostClassOf and the cast check in
    // ScrPrepareValue both need it.
    return (t.flags() & QMetaType::PointerToQObject) && t.metaObject();
}

// The enumerator that describes an enumeration or flags type (Q_ENUM, Q_FLAG).
QMetaEnum enumeratorOf(QMetaType t)
{
    const QMetaObject *mo = t.metaObject();
    if (!mo)
        return {};
    // Example: "QFlags<tarn::TFoo::Option>" loses the 7-character prefix and the closing ">" to
    // give "tarn::TFoo::Option", and then everything up to the last "::", leaving "Option".
    QByteArray name = t.name();
    const bool flags = name.startsWith("QFlags<");
    if (flags)
        name = name.mid(7, name.size() - 8);
    if (const qsizetype sep = name.lastIndexOf("::"); sep >= 0)
        name = name.mid(sep + 2);
    for (int i = 0; i < mo->enumeratorCount(); ++i) {
        const QMetaEnum e = mo->enumerator(i);
        // A flags type must match a flag enumerator by its enumName; a plain enum matches either
        // enumName or name, so either spelling is found.
        if (flags ? (e.isFlag() && name == e.enumName()) : (name == e.enumName() || name == e.name()))
            return e;
    }
    return {};
}

// The value of an enumeration key, compared without regard to case; -1 when none has it.
std::int64_t keyValue(const QMetaEnum &e, const UString &key)
{
    // An invalid enumerator ends the loop at once, so the result is -1.
    for (int i = 0; e.isValid() && i < e.keyCount(); ++i)
        if (SameText(nameOf(e.key(i)), key))
            return e.value(i);
    return -1;
}

// Enumerations take their ordinal from the host Integer conversion (as every host routine
// reads integers) or, for text, from the value of the key of that name.
std::int64_t enumFromVariant(const Variant &v, const QMetaEnum &e)
{
    // An unknown key name yields -1, and that value is written as the ordinal with no error.
    if (v.isString())
        return keyValue(e, v.rawString());
    return v.toHostInteger();
}

// Sets: an array sets one bit per element (an element names a flag or gives its bit
// number); any other value is the mask itself, text the value of the flag of that name.
std::uint32_t flagsFromVariant(const Variant &v, const QMetaEnum &e)
{
    if (!v.isArray()) {
        if (v.isString())
            return std::uint32_t(keyValue(e, v.rawString()));
        return std::uint32_t(v.toHostInteger());
    }
    // Each index is a bit number, and a key names a bit only when its value has exactly one bit
    // set: value 8 has ctz 3, so it fills bitNames[3]. Zero and combined masks such as 6 are
    // skipped.
    std::vector<UString> bitNames(32);
    for (int i = 0; e.isValid() && i < e.keyCount(); ++i) {
        const std::uint32_t value = std::uint32_t(e.value(i));
        if (value && !(value & (value - 1)))
            bitNames[size_t(__builtin_ctz(value))] = nameOf(e.key(i));
    }
    // The array's elements are resolved against these names or used as bit numbers, and the result
    // is cut to 32 bits.
    return std::uint32_t(TatVirtualMachine::SetFromVariant(v, bitNames));
}

void writeOrdinal(QVariant &out, std::int64_t value)
{
    // out must already hold a constructed value of its own meta type, so data() points at storage
    // of sizeOf() bytes.
    void *data = out.data();
    const std::size_t size = std::size_t(out.metaType().sizeOf());
    std::memcpy(data, &value, size < sizeof value ? size : sizeof value); // little endian: low bytes
}

std::int64_t readOrdinal(const QVariant &in, bool isSigned)
{
    const std::size_t size = std::size_t(in.metaType().sizeOf());
    const auto *p = static_cast<const unsigned char *>(in.constData());
    // The stored size decides how the value is widened. A 1-byte 0xFF reads as -1 when signed and
    // 255 when unsigned; sizes other than 1, 2 and 4 copy up to 8 bytes without sign extension.
    switch (size) {
    case 1: return isSigned ? std::int64_t(std::int8_t(p[0])) : std::int64_t(p[0]);
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return isSigned ? std::int64_t(std::int16_t(v)) : std::int64_t(v);
    }
    case 4: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return isSigned ? std::int64_t(std::int32_t(v)) : std::int64_t(v);
    }
    default: {
        std::int64_t v = 0;
        std::memcpy(&v, p, size < 8 ? size : 8);
        return v;
    }
    }
}

const TQtRecordType *qtRecordOf(const TatRecordType &type)
{
    // Null when the record type did not come from a Qt gadget.
    return dynamic_cast<const TQtRecordType *>(&type);
}

// The type information recorded for a member's declared type.
const TatTypeInfo *typeInfoOf(QMetaType t)
{
    if (!t.isValid())
        return nullptr;
    // A gadget type uses its record type as its type information.
    if (const TQtRecordType *r = RecordTypeOf(t))
        return r;
    // Non-gadget types get one TatTypeInfo per type id, built the first time it is asked for, so
    // every member of that type shares the same pointer.
    static std::unordered_map<int, std::unique_ptr<TatTypeInfo>> infos;
    auto &slot = infos[t.id()];
    if (!slot) {
        slot = std::make_unique<TatTypeInfo>();
        slot->Kind = ScrTypeKind(t);
        slot->Name = ScriptTypeName(t.name());
    }
    return slot.get();
}

// The class field of a member of this type: the class of an object type. Record types get
// none (the class-name field names them): registering the wrapper class under the record's
// name would copy TObject's "Create" and "Free" over the record's own.
TClass classFor(QMetaType t)
{
    return isObjectType(t) ? HostClassOf(t.metaObject()) : nullptr;
}

// The record type of a list of gadgets, none for other types.
const TQtRecordType *listElementRecord(QMetaType t)
{
    // A null or invalid type gives an empty name, which fails the prefix test below.
    const QByteArray name = t.isValid() ? QByteArray(t.name()) : QByteArray();
    if (!name.startsWith("QList<") || !name.endsWith('>'))
        return nullptr;
    // "QList<Point>" gives "Point" (6 characters of prefix and the final ">" are dropped); an
    // unknown element name gives an invalid type, and RecordTypeOf then returns null.
    return RecordTypeOf(QMetaType::fromName(name.mid(6, name.size() - 7)));
}

// ---- method shapes ------------------------------------------------------------------------

// The type of parameter i. Reference parameters ("int&") are var parameters; the meta type of
// their referenced type is found by name, inside the enclosing class when the name is local.
QMetaType parameterType(const QMetaMethod &mm, int i, bool *byRef = nullptr)
{
    QByteArray name = mm.parameterTypes().value(i);
    // "const T&" is an input passed by reference, so only a non-const reference counts as a var
    // parameter.
    const bool ref = name.endsWith('&') && !name.startsWith("const ");
    if (byRef)
        *byRef = ref;
    QMetaType t = mm.parameterMetaType(i);
    // When Qt already knows the parameter's meta type, the name-based lookup below is skipped.
    if (t.isValid())
        return t;
    if (ref)
        name.chop(1);
    t = QMetaType::fromName(name);
    // Example: "Mode&" in class "tarn::TFoo" is tried as "Mode" and then as "tarn::TFoo::Mode".
    if (!t.isValid() && mm.enclosingMetaObject())
        t = QMetaType::fromName(QByteArray(mm.enclosingMetaObject()->className()) + "::" + name);
    return t;
}

bool hasVoidResult(const QMetaMethod &mm)
{
    // The type name is checked as well because the return meta type alone may not identify a void
    // result.
    return mm.returnMetaType().id() == QMetaType::Void || QByteArray(mm.typeName()) == "void";
}

// Methods whose types the meta-type system does not know have no usable type information.
bool hasTypeInfo(const QMetaMethod &mm)
{
    // invokeFromScript passes arguments through a fixed array of this size, so wider methods
    // cannot be called.
    if (mm.parameterCount() > kMaxInvokeArgs)
        return false;
    // Constructors have no return type to check; other methods need a void or known result type.
    if (mm.methodType() != QMetaMethod::Constructor && !hasVoidResult(mm) && !mm.returnMetaType().isValid())
        return false;
    for (int i = 0; i < mm.parameterCount(); ++i)
        if (!parameterType(mm, i).isValid())
            return false;
    return true;
}

TMemberVisibility visibilityOf(const QMetaMethod &mm)
{
    switch (mm.access()) {
    case QMetaMethod::Private: return mvPrivate;
    case QMetaMethod::Protected: return mvProtected;
    default: return mvPublic;
    }
}

// ---- invocation -----------------------------------------------------------------------------

const TatClasses *registryOf(const TatVirtualMachine &m)
{
    // The registry may be missing; ScrPrepareValue then rejects any class value passed for a
    // meta-object parameter.
    const TatScripterRegistry *r = RegistryOf(m);
    return r ? &r->Classes() : nullptr;
}

// A typed argument or result. A QVariant-typed one is the QVariant itself, any other lives
// inside the QVariant.
struct Slot {
    QMetaType Type;
    QVariant Value;
    // A QVariant-typed argument must point at a QVariant, so Value itself is passed; any other
    // type points at the payload stored inside Value.
    void *Data() { return Type.id() == QMetaType::QVariant ? static_cast<void *>(&Value) : Value.data(); }
    QVariant Result() const { return Value; }
};

// The method of that name and argument count that a call takes: the class's own methods in
// declaration order, then its ancestors'; constructors for "Create".
bool findOverload(const QMetaObject *mo, const UString &name, int argCount, bool allowConstructors,
                  QMetaMethod &out)
{
    if (argCount > kMaxInvokeArgs)
        return false;
    // Constructors are searched only for "Create" when allowed; among several with the same
    // argument count the first declared wins.
    if (allowConstructors && SameText(name, u"Create"))
        for (int i = 0; i < mo->constructorCount(); ++i)
            if (mo->constructor(i).parameterCount() == argCount) {
                out = mo->constructor(i);
                return true;
            }
    // Starting each level at methodOffset keeps inherited methods out of the derived class's pass,
    // so the derived class is always searched before its ancestors.
    for (const QMetaObject *c = mo; c; c = c->superClass())
        for (int i = c->methodOffset(); i < c->methodCount(); ++i) {
            const QMetaMethod mm = c->method(i);
            // Signals are skipped, and overloads with equal argument counts resolve to the first
            // one declared.
            if (mm.methodType() != QMetaMethod::Signal && mm.parameterCount() == argCount &&
                SameText(nameOf(mm.name()), name)) {
                out = mm;
                return true;
            }
        }
    return false;
}

// Invokes the method on the object, the gadget or (constructors) the class, converting the
// arguments, returning the result and writing back var arguments.
void invokeFromScript(TatVirtualMachine &m, const QMetaObject *mo, const QMetaMethod &mm, QObject *object,
                      void *gadget)
{
    const int n = mm.parameterCount();
    const QList<QByteArray> typeNames = mm.parameterTypes();
    // One Slot per parameter; each argument is converted to the parameter's meta type, and
    // ScrPrepareValue throws on a value that cannot be converted.
    std::vector<Slot> args(static_cast<size_t>(n));
    std::vector<bool> byRef(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bool ref = false;
        args[size_t(i)].Type = parameterType(mm, i, &ref);
        byRef[size_t(i)] = ref;
        args[size_t(i)].Value = ScrPrepareValue(args[size_t(i)].Type, m.GetInputArg(i), registryOf(m));
    }
    // Unused entries stay default-constructed, which Qt treats as no argument, so all ten can
    // always be passed.
    QGenericArgument g[kMaxInvokeArgs];
    for (int i = 0; i < n; ++i)
        g[i] = QGenericArgument(typeNames[i].constData(), args[size_t(i)].Data());
    const UString name = nameOf(mm.name());

    if (mm.methodType() == QMetaMethod::Constructor) {
        // A null result means no constructor matched or creation failed.
        QObject *made = mo->newInstance(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9]);
        if (!made)
            m.RuntimeError(FormatMessage(u"Cannot create an instance of %s", {ScriptTypeName(mo->className())}));
        TObject *host = HostObjectOf(made);
        if (!host) {
            // The new object cannot be handed to the script, so it is deleted before the error is
            // raised.
            delete made;
            m.RuntimeError(FormatMessage(u"Class %s is not a host object class", {ScriptTypeName(mo->className())}));
        }
        ReturnOutputArgValue(m, TatValue::ObjectRef(host));
    } else {
        Slot result;
        QGenericReturnArgument ret;
        const bool hasResult = !hasVoidResult(mm);
        if (hasResult) {
            result.Type = mm.returnMetaType();
            // For a QVariant result Value stays empty and Data() points at Value itself; otherwise
            // Value holds a default-constructed result for the method to write into.
            if (result.Type.id() != QMetaType::QVariant)
                result.Value = QVariant(result.Type);
            ret = QGenericReturnArgument(mm.typeName(), result.Data());
        }
        // A non-null gadget selects a record method. DirectConnection runs the call at once on
        // this thread, so the result and any changed arguments are ready afterwards.
        const bool ok = gadget ? mm.invokeOnGadget(gadget, ret, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7],
                                                   g[8], g[9])
                               : mm.invoke(object, Qt::DirectConnection, ret, g[0], g[1], g[2], g[3], g[4], g[5],
                                           g[6], g[7], g[8], g[9]);
        if (!ok)
            m.RuntimeError(FormatMessage(u"Cannot invoke method '%s'", {name}));
        if (hasResult) {
            const QVariant value = result.Result();
            ReturnOutputArgValue(m, ValueOf(value));
        }
    }
    // Var arguments are copied back after the call from the same storage the method wrote through
    // Data().
    for (int i = 0; i < n; ++i)
        if (byRef[size_t(i)]) {
            const QVariant value = args[size_t(i)].Result();
            SetInputArgValue(m, i, ValueOf(value));
        }
}

// ---- generic accessors (bound to the scripter; they find the member by the name the script
// used, in the meta-object of the current object's class) ---------------------------------------

struct Target {
    QObject *Object = nullptr;
    const QMetaObject *Meta = nullptr;
};

Target currentTarget(TatVirtualMachine &m)
{
    Target t;
    if (TObject *o = CurrentHostObject(m)) {
        t.Object = QObjectOf(o);
        // A host object that is not a QObject still gets its meta-object through its registered
        // class, but Object stays null.
        t.Meta = t.Object ? t.Object->metaObject() : MetaObjectOf(o->ClassType());
    } else if (TatClass *c = m.CurrentClass(); c && c->ClassRef()) {
        t.Meta = MetaObjectOf(c->ClassRef());
    }
    return t;
}

// The property of that name, the most derived declaration first.
int findProperty(const QMetaObject *mo, const UString &name)
{
    // Searching from the last index finds a derived class's property before a base property of the
    // same name; a null meta-object gives -1.
    for (int i = mo ? mo->propertyCount() - 1 : -1; i >= 0; --i)
        if (SameText(nameOf(mo->property(i).name()), name))
            return i;
    return -1;
}

QMetaProperty objectProperty(TatVirtualMachine &m, QObject *&object)
{
    const Target t = currentTarget(m);
    const UString name = m.CurrentPropertyName();
    const int index = findProperty(t.Meta, name);
    // A missing property is reported before a missing object, so both failures raise distinct
    // errors.
    if (index < 0)
        m.RuntimeError(FormatMessage(u"Property '%s' has no type info", {name}));
    if (!t.Object)
        m.RuntimeError(FormatMessage(u"Object required to access property '%s'", {name}));
    object = t.Object;
    return t.Meta->property(index);
}

// Qt has no event-typed properties (signals are the events), so the getter and setter have
// no event branch.
void propertyGetter(void *, TatVirtualMachine &m)
{
    QObject *object = nullptr;
    const QMetaProperty p = objectProperty(m, object);
    const QVariant value = p.read(object);
    ReturnOutputArgValue(m, ValueOf(value));
}

void propertySetter(void *, TatVirtualMachine &m)
{
    QObject *object = nullptr;
    const QMetaProperty p = objectProperty(m, object);
    if (!p.write(object, ScrPrepareValue(p.metaType(), m.GetInputArg(0), registryOf(m))))
        m.RuntimeError(FormatMessage(u"Cannot write property '%s'", {nameOf(p.name())}));
}

// The member name the script used. A method without arguments written like a property
// ("r.Sum") reaches its invoker through a property read.
UString calledName(TatVirtualMachine &m)
{
    UString name = m.CurrentMethodName();
    // Example: "r.Sum" arrives with an empty method name and "Sum" as the property name.
    return name.empty() ? m.CurrentPropertyName() : name;
}

// Calling nothing would leave whatever the result slot held as the call's value.
[[noreturn]] void noOverload(TatVirtualMachine &m, const UString &name)
{
    m.RuntimeError(FormatMessage(u"No overload of method '%s' takes %d arguments", {name, m.InputArgCount()}));
}

void methodInvoker(void *, TatVirtualMachine &m)
{
    const Target t = currentTarget(m);
    const UString name = calledName(m);
    QMetaMethod mm;
    // Constructors are allowed, so calling "Create" on the class reaches the Qt constructor with
    // the matching argument count.
    if (!t.Meta || !findOverload(t.Meta, name, m.InputArgCount(), true, mm))
        noOverload(m, name);
    // Only constructors may run without an object.
    if (mm.methodType() != QMetaMethod::Constructor && !t.Object)
        m.RuntimeError(FormatMessage(u"Object required to call method '%s'", {name}));
    invokeFromScript(m, t.Meta, mm, t.Object, nullptr);
}

TGenericRecordWrapper *currentWrapper(TatVirtualMachine &m, const TQtRecordType *&type)
{
    // The current object is accepted only when it wraps a Qt record type; any other wrapper gives
    // null.
    TGenericRecordWrapper *w = TGenericRecordWrapper::FromAddress(m.CurrentObject());
    type = w ? qtRecordOf(w->RecordType()) : nullptr;
    return type ? w : nullptr;
}

void recordMethodInvoker(void *, TatVirtualMachine &m)
{
    const TQtRecordType *type = nullptr;
    TGenericRecordWrapper *w = currentWrapper(m, type);
    if (!w)
        m.RuntimeError(u"Cannot execute record method. No type info available.");
    const UString name = calledName(m);
    QMetaMethod mm;
    // Constructors are not offered here, so "Create" on a record finds only a method named Create.
    if (!findOverload(type->MetaObject(), name, m.InputArgCount(), false, mm))
        noOverload(m, name);
    invokeFromScript(m, type->MetaObject(), mm, nullptr, w->Rec());
}

void recordFieldGetter(void *, TatVirtualMachine &m)
{
    const TQtRecordType *type = nullptr;
    TGenericRecordWrapper *w = currentWrapper(m, type);
    const int index = w ? findProperty(type->MetaObject(), m.CurrentPropertyName()) : -1;
    // An unknown field or a non-Qt record leaves the result untouched and raises no error.
    if (index < 0)
        return;
    const QVariant value = type->MetaObject()->property(index).readOnGadget(w->Rec());
    ReturnOutputArgValue(m, ValueOf(value));
}

void recordFieldSetter(void *, TatVirtualMachine &m)
{
    const TQtRecordType *type = nullptr;
    TGenericRecordWrapper *w = currentWrapper(m, type);
    const int index = w ? findProperty(type->MetaObject(), m.CurrentPropertyName()) : -1;
    if (index < 0)
        return;
    const QMetaProperty p = type->MetaObject()->property(index);
    if (!p.writeOnGadget(w->Rec(), ScrPrepareValue(p.metaType(), m.GetInputArg(0), registryOf(m))))
        m.RuntimeError(FormatMessage(u"Cannot write field '%s'", {nameOf(p.name())}));
}

// ---- the importer ---------------------------------------------------------------------------

class TQtTypeImporter : public TatTypeImporter {
public:
    // Only classes with a meta-object, from HostClassOf or RegisterMetaClass, are imported by this
    // importer.
    bool CanImport(TClass cls) const override { return MetaObjectOf(cls) != nullptr; }
    void ImportMembers(TatClass &entry, TClass cls, const TDefineClassOptions &options) override;
    void ImportRecordMembers(TatClass &entry, const TatRecordType &type) override;
};

struct Overloads {
    UString Name;
    std::vector<QMetaMethod> Methods;
};

// Groups methods by name in first-declaration order.
void addOverload(std::vector<Overloads> &groups, const UString &name, const QMetaMethod &mm)
{
    // Names compare without regard to case, so methods differing only in case join one group.
    for (Overloads &g : groups)
        if (SameText(g.Name, name)) {
            g.Methods.push_back(mm);
            return;
        }
    groups.push_back({name, {mm}});
}

// Defines one method for all overloads of a name. The registry keeps one method per name,
// and the compiler checks calls against its argument count; declaring the widest overload
// with the narrower ones as omittable arguments lets every overload be called, and the
// invoker picks the overload by the count the script passed.
TatMethod *defineOverloads(TatClass &entry, const Overloads &group, TClass constructed, TMachineProc invoker)
{
    // Example: overloads with 1 and 3 parameters give widest 3 and fewest 1, so the method is
    // declared with 3 arguments of which the last 2 may be omitted.
    const QMetaMethod *widest = &group.Methods.front();
    int fewest = widest->parameterCount();
    for (const QMetaMethod &mm : group.Methods) {
        if (mm.parameterCount() > widest->parameterCount())
            widest = &mm;
        fewest = std::min(fewest, int(mm.parameterCount()));
    }
    // Result kind, class and constructor status are all taken from the last overload in the group,
    // and argument names and types from the widest.
    const QMetaMethod &last = group.Methods.back();
    const bool isConstructor = last.methodType() == QMetaMethod::Constructor;
    TatTypeKind kind = tkClass;
    // A constructor's result is the constructed class.
    TClass resultClass = constructed;
    QMetaType resultType;
    if (!isConstructor) {
        resultType = hasVoidResult(last) ? QMetaType() : last.returnMetaType();
        kind = resultType.isValid() ? ScrTypeKind(resultType) : tkNone;
        resultClass = classFor(resultType);
    }
    const int argCount = widest->parameterCount();
    TatMethod *def = entry.DefineMethod(group.Name, argCount, kind, resultClass, invoker, isConstructor,
                                        argCount - fewest);
    def->ResultType = typeInfoOf(resultType);
    // Record results are named here because classFor gives them no class.
    def->ResultClassName = RecordTypeOf(resultType) ? ScriptTypeName(resultType.name()) : UString();
    const QList<QByteArray> names = widest->parameterNames();
    std::vector<int> byRefArgs;
    for (int i = 0; i < argCount; ++i) {
        bool ref = false;
        const QMetaType t = parameterType(*widest, i, &ref);
        TatDataDef &d = def->ArgDefs()[i];
        d.Name = nameOf(names.value(i));
        d.DataType = ScrTypeKind(t);
        d.DataTypeName = ScriptTypeName(t.name());
        // Var parameter indices are gathered from the widest overload only.
        if (ref)
            byRefArgs.push_back(i);
    }
    def->SetVarArgs(byRefArgs);
    return def;
}

void importType(TatClass &entry, QMetaType t, const TDefineClassOptions &options)
{
    TatScripterRegistry *scripter = entry.Scripter();
    // Enum keys become constants of the whole scripter, not members of the class; keys named True
    // or False, in any case, are not added.
    if (isEnumType(t)) {
        const QMetaEnum e = enumeratorOf(t);
        if (!scripter || !e.isValid())
            return;
        for (int i = 0; i < e.keyCount(); ++i) {
            const UString key = nameOf(e.key(i));
            if (!SameText(key, u"False") && !SameText(key, u"True"))
                scripter->AddConstant(key, Variant(std::int32_t(e.value(i))));
        }
    } else if (isObjectType(t)) {
        TClass cls = HostClassOf(t.metaObject());
        TatClass *known = entry.Classes()->ClassByName(cls->ClassName());
        // The object type's class is defined only when no class of that name exists or the
        // existing one has no class reference.
        if (!known || !known->ClassRef())
            entry.Classes()->DefineClass(cls, options, cls->ClassName());
    }
}

// A record-typed member makes its record type known with its fields and methods.
void importRecordOf(TatClass &entry, QMetaType t)
{
    const TQtRecordType *r = RecordTypeOf(t);
    if (!r)
        r = listElementRecord(t);
    TatScripterRegistry *scripter = entry.Scripter();
    if (!r || !scripter)
        return;
    // A record that holds itself through a list would otherwise import without end.
    TatClass *known = scripter->ClassByName(r->Name);
    // A record already defined with fields under the same record type is skipped; this is what
    // ends recursion for self-referring records.
    if (known && known->RecordRef() == r && known->Properties().Count() > 0)
        return;
    scripter->DefineRecordByRTTI(r);
}

void defineProperty(TatClass &entry, const QMetaProperty &p, TMachineProc getter, TMachineProc setter,
                    bool skipExisting)
{
    const QMetaType t = p.metaType();
    const UString name = nameOf(p.name());
    // With skipExisting an existing property is kept, but its record type is still imported below.
    if (!(skipExisting && entry.PropertyByName(name))) {
        // A property that cannot be read gets no getter and one that cannot be written gets no
        // setter.
        TatProperty *def = entry.DefineProp(name, ScrTypeKind(t), p.isReadable() ? getter : TMachineProc{},
                                            p.isWritable() ? setter : TMachineProc{}, classFor(t), false, 0);
        if (def) {
            def->PropType = typeInfoOf(t);
            if (RecordTypeOf(t))
                def->PropertyClassName = ScriptTypeName(t.name());
        }
    }
    importRecordOf(entry, t);
}

void TQtTypeImporter::ImportMembers(TatClass &entry, TClass cls, const TDefineClassOptions &options)
{
    const QMetaObject *mo = MetaObjectOf(cls);
    if (!mo)
        return;
    void *scripter = entry.Scripter();
    // roInclude keeps members already defined and adds only new names.
    const bool include = options.FRedefine == roInclude;
    const TClass formClass = entry.Scripter() ? entry.Scripter()->ScriptFormClass() : nullptr;

    // Methods the class declares itself; constructors first, as "Create".
    std::vector<Overloads> groups;
    auto consider = [&](const QMetaMethod &mm, const UString &name) {
        if (!options.FVisibilityFilter.Has(visibilityOf(mm)) || !hasTypeInfo(mm))
            return;
        addOverload(groups, name, mm);
    };
    for (int i = 0; i < mo->constructorCount(); ++i)
        consider(mo->constructor(i), u"Create");
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (const QMetaMethod mm = mo->method(i); mm.methodType() != QMetaMethod::Signal)
            consider(mm, nameOf(mm.name()));
    bool constructorDefined = false;
    for (const Overloads &group : groups) {
        const bool isConstructor = group.Methods.back().methodType() == QMetaMethod::Constructor;
        // With roInclude an existing name is skipped, except a constructor group not yet defined,
        // so Qt constructors can still be defined while "Create" already exists.
        if (include && entry.MethodByName(group.Name) && !(isConstructor && !constructorDefined))
            continue;
        // Classes derived from the script form class keep their existing Create.
        if (formClass && cls->InheritsFrom(formClass) && SameText(group.Name, u"Create"))
            continue;
        defineOverloads(entry, group, cls, TMachineProc{&methodInvoker, scripter});
        constructorDefined = constructorDefined || isConstructor;
        if (options.FRecursive)
            for (const QMetaMethod &mm : group.Methods) {
                // Return types naming this class itself are not imported again.
                if (mm.methodType() != QMetaMethod::Constructor && !hasVoidResult(mm) &&
                    mm.returnMetaType().metaObject() != mo)
                    importType(entry, mm.returnMetaType(), options);
                for (int i = 0; i < mm.parameterCount(); ++i)
                    importType(entry, parameterType(mm, i), options);
            }
    }

    // Properties: the class's own, or the custom list (found among inherited ones too).
    const TMachineProc getter{&propertyGetter, scripter}, setter{&propertySetter, scripter};
    auto importProperty = [&](const QMetaProperty &p) {
        // Properties are imported only when the visibility filter includes published, and only
        // when their meta type is known.
        if (!options.FVisibilityFilter.Has(mvPublished) || !p.metaType().isValid())
            return;
        defineProperty(entry, p, getter, setter, include);
        if (options.FRecursive)
            importType(entry, p.metaType(), options);
    };
    if (options.FCustomProperties) {
        for (const UString &name : options.FProperties)
            if (const int i = findProperty(mo, name); i >= 0)
                importProperty(mo->property(i));
    } else {
        // Starting at propertyOffset restricts the default import to properties the class declares
        // itself.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            importProperty(mo->property(i));
    }
    // Classes declare no fields of their own; custom fields name MEMBER properties.
    if (options.FCustomFields)
        for (const UString &name : options.FFields)
            if (const int i = findProperty(mo, name); i >= 0)
                importProperty(mo->property(i));
}

void TQtTypeImporter::ImportRecordMembers(TatClass &entry, const TatRecordType &type)
{
    const TQtRecordType *record = qtRecordOf(type);
    const QMetaObject *mo = record ? record->MetaObject() : nullptr;
    if (!mo)
        return;
    void *scripter = entry.Scripter();
    const TMachineProc getter{&recordFieldGetter, scripter}, setter{&recordFieldSetter, scripter};
    // Define every field before importing nested record types, so a record that refers to
    // itself is seen as imported.
    for (int i = 0; i < mo->propertyCount(); ++i)
        if (mo->property(i).metaType().isValid())
            defineProperty(entry, mo->property(i), getter, setter, false);
    std::vector<Overloads> groups;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod mm = mo->method(i);
        if (mm.methodType() != QMetaMethod::Signal && hasTypeInfo(mm))
            addOverload(groups, nameOf(mm.name()), mm);
    }
    for (const Overloads &group : groups)
        if (!entry.MethodByName(group.Name))
            defineOverloads(entry, group, nullptr, TMachineProc{&recordMethodInvoker, scripter});
}

} // namespace

void InstallMetaObjectImport()
{
    static TQtTypeImporter importer;
    // Repeated calls install the importer once, and put it back if another importer has been set.
    if (TypeImporter() != &importer)
        SetTypeImporter(&importer);
}

// ---- conversions ------------------------------------------------------------------------------

TatTypeKind ScrTypeKind(QMetaType type)
{
    if (!type.isValid())
        return tkNone;
    // Gadgets and QObject pointers both import as classes; flags are tested before plain enums
    // because flags also report IsEnumeration.
    if (type.flags() & QMetaType::IsGadget)
        return tkClass;
    if (isObjectType(type))
        return tkClass;
    if (isFlagsType(type))
        return tkSet;
    if (isEnumType(type))
        return tkEnumeration;
    switch (type.id()) {
    // Bool imports as an enumeration kind.
    case QMetaType::Bool: return tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char32: return tkInteger;
    case QMetaType::Char: return tkChar;
    case QMetaType::QChar:
    case QMetaType::Char16: return tkWChar;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return tkInt64;
    case QMetaType::Double:
    case QMetaType::Float: return tkFloat;
    case QMetaType::QString: return tkUString;
    case QMetaType::QByteArray: return tkLString;
    case QMetaType::QVariant: return tkVariant;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList: return tkDynArray;
    default: return tkNone;
    }
}

QVariant ScrPrepareValue(QMetaType type, const Variant &value, const TatClasses *registry)
{
    // Var references are followed to their final target; a broken reference throws instead of
    // converting.
    const Variant *target = value.finalTarget();
    if (!target)
        throw Exception(u"Invalid variable reference");
    const Variant &v = *target;
    if (!type.isValid())
        throw Exception(kInvalidCast);
    // A QVariant parameter takes the script value as whatever QVariant ToQVariant builds.
    if (type.id() == QMetaType::QVariant)
        return ToQVariant(v);
    if (isObjectType(type)) {
        void *address = nullptr;
        try {
            address = TatVirtualMachine::ObjectFromVariant(v);
        } catch (const std::exception &) {
            throw Exception(kInvalidCast);
        }
        QObject *object = nullptr;
        // A nil object passes as a null pointer; any other must be a QObject whose class inherits
        // the parameter's class.
        if (address) {
            TObject *host = TObject::FromAddress(address);
            object = host ? QObjectOf(host) : nullptr;
            if (!object || !object->metaObject()->inherits(type.metaObject()))
                throw Exception(kInvalidCast);
        }
        // The QVariant holds a pointer of the parameter's type, and the checked object pointer is
        // stored into it.
        QVariant out(type);
        *static_cast<QObject **>(out.data()) = object;
        return out;
    }
    if (type.flags() & QMetaType::IsGadget) {
        TGenericRecordWrapper *w = nullptr;
        try {
            // Failures are swallowed so that every mismatch is reported as the one cast error
            // below.
            w = TGenericRecordWrapper::FromAddress(TatVirtualMachine::ObjectFromVariant(v));
        } catch (const std::exception &) {
        }
        const TQtRecordType *r = w ? qtRecordOf(w->RecordType()) : nullptr;
        if (!r || r->Type() != type)
            throw Exception(kInvalidCast);
        // The record's storage is copied into a new QVariant of the gadget type.
        return QVariant(type, w->Rec());
    }
    if (type == QMetaType::fromType<const QMetaObject *>()) {
        const QMetaObject *meta = nullptr;
        if (!v.isEmpty() && !v.isNull()) {
            void *address = nullptr;
            try {
                address = TatVirtualMachine::ObjectFromVariant(v);
            } catch (const std::exception &) {
            }
            const auto *cls = static_cast<const TatClass *>(address);
            // A non-empty value must be a class in this registry whose class reference has a
            // meta-object; Empty or Null gives a null meta-object.
            if (address && !(registry && registry->Contains(cls) && (meta = MetaObjectOf(cls->ClassRef()))))
                throw Exception(kInvalidCast);
        }
        return QVariant::fromValue(meta);
    }
    if (type.id() == QMetaType::Bool)
        return QVariant(!v.isEmpty() && !v.isNull() && variantCompare(VarCmp::NotEqual, v, Variant(std::int32_t(0))));
    if (isFlagsType(type) || isEnumType(type)) {
        QVariant out(type);
        const QMetaEnum e = enumeratorOf(type);
        // The enumerator may be invalid; key names then resolve to -1 and numbers pass through
        // unchanged.
        writeOrdinal(out, isFlagsType(type) ? std::int64_t(flagsFromVariant(v, e)) : enumFromVariant(v, e));
        return out;
    }
    if (type.id() == QMetaType::QString)
        return QVariant(toQString(v.toUString()));
    // What is left is told apart by the script type it imports as.
    QVariant natural;
    switch (ScrTypeKind(type)) {
    case tkInteger:
    case tkInt64: natural = QVariant(qlonglong(v.toHostInt64())); break;
    // tkChar keeps the low 8 bits and tkWChar the low 16 bits of the character code.
    case tkChar: natural = QVariant(qlonglong(v.toHostChar() & 0xFF)); break;
    case tkWChar: natural = QVariant::fromValue(QChar(char16_t(v.toHostChar() & 0xFFFF))); break;
    case tkFloat: natural = QVariant(v.toHostFloat()); break;
    case tkLString:
        if (v.isArray()) {
            const TBytes bytes = v.toBytes();
            // An array is taken as raw bytes; any other value becomes the UTF-8 form of its text.
            return QVariant(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
        }
        return QVariant(QByteArray::fromStdString(toUtf8(v.toUString())));
    default: natural = ToQVariant(v); break;
    }
    // If Qt's conversion fails, for example a qlonglong into a custom type, the cast error is
    // thrown; an exact type match skips conversion.
    if (natural.metaType() == type)
        return natural;
    if (!natural.canConvert(type) || !natural.convert(type))
        throw Exception(kInvalidCast);
    return natural;
}

TatValue ValueOf(const QVariant &value)
{
    const QMetaType t = value.metaType();
    if (!t.isValid())
        return TatValue::FromVariant(Variant());
    if (t.flags() & QMetaType::IsGadget)
        if (const TQtRecordType *r = RecordTypeOf(t))
            return TatValue::RecordRef(*r, value.constData());
    if (isObjectType(t))
        return TatValue::ObjectRef(HostObjectOf(*static_cast<QObject *const *>(value.constData())));
    if (isFlagsType(t))
        return TatValue::Set(std::uint32_t(readOrdinal(value, false)));
    if (isEnumType(t))
        return TatValue::OrdinalValue(readOrdinal(value, !(t.flags() & QMetaType::IsUnsignedEnumeration)));
    switch (t.id()) {
    case QMetaType::Bool: return TatValue::Boolean(value.toBool());
    case QMetaType::Int: return TatValue::Integer(value.toInt());
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::Long:
    case QMetaType::LongLong:
    // These types all widen to a 64-bit ordinal.
    case QMetaType::Char32: return TatValue::OrdinalValue(value.toLongLong());
    case QMetaType::ULong:
    // Unsigned values are reinterpreted as signed, so values above the largest int64 turn
    // negative.
    case QMetaType::ULongLong: return TatValue::OrdinalValue(std::int64_t(value.toULongLong()));
    case QMetaType::QChar: return TatValue::OrdinalValue(value.value<QChar>().unicode());
    case QMetaType::Char16: return TatValue::OrdinalValue(value.value<char16_t>());
    case QMetaType::Double: return TatValue::FromVariant(Variant(value.toDouble()));
    // fromSingle keeps the value at single precision.
    case QMetaType::Float: return TatValue::FromVariant(Variant::fromSingle(value.toFloat()));
    case QMetaType::QString: return TatValue::FromVariant(Variant(toUString(value.toString())));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return TatValue::FromVariant(
            Variant::fromBytes(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size())));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        std::vector<Variant> items;
        for (const QVariant &item : value.toList())
            items.push_back(FromQVariant(item));
        return TatValue::FromVariant(Variant::createVector(std::move(items)));
    }
    default:
        // Any other type becomes its text when Qt can convert it to QString, otherwise Null.
        if (value.canConvert<QString>())
            return TatValue::FromVariant(Variant(toUString(value.toString())));
        return TatValue::FromVariant(Variant::null());
    }
}

QVariant ToQVariant(const Variant &value)
{
    // Var references are followed first, so the switch sees the referenced value.
    const Variant &v = value.deref();
    switch (v.type()) {
    case varEmpty:
    case varNull: return QVariant();
    case varBoolean: return QVariant(v.rawBoolean());
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    // Smaller integer kinds and varError become int, while varLongWord widens to qlonglong, since
    // unsigned 32-bit values may exceed int.
    case varError: return QVariant(int(v.rawInt64()));
    case varLongWord:
    case varInt64: return QVariant(qlonglong(v.rawInt64()));
    // The raw 64-bit pattern is reused unchanged as unsigned.
    case varUInt64: return QVariant(qulonglong(v.rawInt64()));
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate: return QVariant(v.toDouble());
    case varUString: return QVariant(toQString(v.rawString()));
    default: break;
    }
    if (v.isArray()) {
        // A byte array becomes a QByteArray of its element count.
        if (const std::uint8_t *bytes = v.arrayBytes())
            return QVariant(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(v.arrayElementCount())));
        if (v.arrayDimCount() == 1) {
            QVariantList items;
            // Bounds are inclusive, so an array from 1 to 3 yields three items, each converted in
            // turn.
            for (std::int32_t i = v.arrayLowBound(1), high = v.arrayHighBound(1); i <= high; ++i)
                items.push_back(ToQVariant(v.arrayGet({i})));
            return QVariant(items);
        }
    }
    // Multi-dimensional arrays that are not byte arrays, and any other kinds, give an invalid
    // QVariant.
    return QVariant();
}

Variant FromQVariant(const QVariant &value)
{
    // Conversion goes through ValueOf, so it follows the same type rules as method results.
    return OutputVariantOf(ValueOf(value));
}

} // namespace tarn
