#pragma once
// Host classes and record types taken from Qt's meta-object system.
//
// Scripts hold host objects as TObject addresses, so an object a script may touch is a
// TObject. TQtObject joins the two worlds: a QObject whose host class reference is made from
// its meta-object, so a Q_OBJECT class needs no TARN_HOST_CLASS of its own. Host classes made
// from meta-objects are named by the class name without its namespace ("tarn::TFoo" is
// "TFoo"); their parent is the host class of the super class, and QObject's parent is TObject.
// Q_GADGET types are record types.
#include "engine/host/host_object.h"
#include "engine/host/record_wrapper.h"

#include <QMetaType>
#include <QObject>

namespace tarn {

class TQtObject : public QObject, public TObject {
public:
    explicit TQtObject(QObject *parent = nullptr) : QObject(parent) {}
    TClass ClassType() const noexcept override;
};

// The host class of a meta-object, made once and kept for the program's life.
TClass HostClassOf(const QMetaObject *metaObject);
template <class T>
TClass QtHostClass()
{
    return HostClassOf(&T::staticMetaObject);
}
// The meta-object behind a host class: those made by HostClassOf and those registered with
// RegisterMetaClass; none for other classes.
const QMetaObject *MetaObjectOf(TClass cls);
// Links a host class that declares its own class reference (TARN_HOST_CLASS on a class that
// is also a QObject) to its meta-object.
void RegisterMetaClass(TClass cls, const QMetaObject *metaObject);

// The QObject side of a host object, none when it is not a QObject.
QObject *QObjectOf(TObject *object);
// The host object side of a QObject, none when it is not a TObject.
TObject *HostObjectOf(QObject *object);

// A record type over a Q_GADGET meta type.
class TQtRecordType : public TatRecordType {
public:
    explicit TQtRecordType(QMetaType type);
    QMetaType Type() const { return FType; }
    const QMetaObject *MetaObject() const { return FType.metaObject(); }
    std::size_t Size() const override { return std::size_t(FType.sizeOf()); }
    std::size_t Alignment() const override { return std::size_t(FType.alignOf()); }
    void Construct(void *where, const void *source) const override { FType.construct(where, source); }
    void Destruct(void *where) const override { FType.destruct(where); }

private:
    QMetaType FType;
};

// The record type of a gadget meta type (made once); none for other types.
const TQtRecordType *RecordTypeOf(QMetaType type);
template <class T>
const TQtRecordType *QtRecordType()
{
    return RecordTypeOf(QMetaType::fromType<T>());
}

// The script name of a Qt type or class name: the part after the last "::".
UString ScriptTypeName(const char *qtName);

} // namespace tarn
