/*
 * Maps Qt meta-objects to host classes and Q_GADGET meta types to record types, building each on
 * first request and caching it in one function-local registry for the program's life. HostClassOf
 * recurses up superClass first, so a parent host class always exists before its child.
 * MetaObjectOf reads the reverse map, which RegisterMetaClass also fills for classes with their
 * own class reference. HostClassOf, RegisterMetaClass and RecordTypeOf first call
 * InstallMetaObjectImport, so the Qt importer is in place before a class or record type is used.
 */
#include "engine/qt/meta_classes.h"

#include "engine/qt/rtti_import.h"

#include <QMetaObject>

#include <deque>
#include <memory>
#include <unordered_map>

namespace tarn {

namespace {

// Host classes live as long as the program: registry entries and objects point at them.
struct MetaClass {
    UString Name;
    std::unique_ptr<TatHostClass> Class;
};

struct MetaClasses {
    // A deque, because emplace_back never moves existing elements, so the Name buffer whose
    // c_str() each TatHostClass receives stays where it is.
    std::deque<MetaClass> made;
    std::unordered_map<const QMetaObject *, TClass> byMeta;
    std::unordered_map<TClass, const QMetaObject *> byClass;
    std::unordered_map<int, std::unique_ptr<TQtRecordType>> records; // by meta type id
};

MetaClasses &metaClasses()
{
    static MetaClasses m;
    return m;
}

} // namespace

UString ScriptTypeName(const char *qtName)
{
    const QByteArray name(qtName ? qtName : "");
    const qsizetype sep = name.lastIndexOf("::");
    // For "tarn::TFoo", sep is 4 and the name starts at index 6, giving "TFoo"; a name without
    // "::" is kept whole and a null name gives an empty string.
    return fromUtf8(std::string(sep < 0 ? name.constData() : name.constData() + sep + 2));
}

TClass HostClassOf(const QMetaObject *metaObject)
{
    if (!metaObject)
        return nullptr;
    InstallMetaObjectImport();
    MetaClasses &m = metaClasses();
    if (auto it = m.byMeta.find(metaObject); it != m.byMeta.end())
        return it->second;
    // The recursion registers the super class first; only a meta-object with no super class gets
    // TObject as its parent.
    TClass parent = metaObject->superClass() ? HostClassOf(metaObject->superClass()) : TObject::StaticClass();
    MetaClass &made = m.made.emplace_back();
    made.Name = ScriptTypeName(metaObject->className());
    made.Class = std::make_unique<TatHostClass>(made.Name.c_str(), parent);
    m.byMeta[metaObject] = made.Class.get();
    m.byClass[made.Class.get()] = metaObject;
    return made.Class.get();
}

const QMetaObject *MetaObjectOf(TClass cls)
{
    MetaClasses &m = metaClasses();
    auto it = m.byClass.find(cls);
    return it == m.byClass.end() ? nullptr : it->second;
}

void RegisterMetaClass(TClass cls, const QMetaObject *metaObject)
{
    if (!cls || !metaObject)
        return;
    InstallMetaObjectImport();
    metaClasses().byClass[cls] = metaObject;
}

TClass TQtObject::ClassType() const noexcept
{
    return HostClassOf(metaObject());
}

QObject *QObjectOf(TObject *object)
{
    return dynamic_cast<QObject *>(object);
}

TObject *HostObjectOf(QObject *object)
{
    return dynamic_cast<TObject *>(object);
}

TQtRecordType::TQtRecordType(QMetaType type) : TatRecordType(ScriptTypeName(type.name())), FType(type) {}

const TQtRecordType *RecordTypeOf(QMetaType type)
{
    if (!type.isValid() || !(type.flags() & QMetaType::IsGadget) || !type.metaObject())
        return nullptr;
    InstallMetaObjectImport();
    auto &records = metaClasses().records;
    // operator[] inserts an empty slot for an unseen type id, so each gadget type is built once
    // and the same pointer is returned afterwards.
    auto &slot = records[type.id()];
    if (!slot)
        slot = std::make_unique<TQtRecordType>(type);
    return slot.get();
}

} // namespace tarn
