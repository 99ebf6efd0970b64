#pragma once
// Class and record import over Qt's meta-object system: the type importer behind
// DefineClassByRTTI, DefineRecordByRTTI and AutoLoadClassUsingRTTI, and the conversions
// between script Variants and Qt's typed values.
//
// How the meta-object system stands in for run-time type information:
//   methods      public / protected / private slots and Q_INVOKABLE methods, by their access;
//                signals are left out (they are events, bound through the event adapters);
//                Q_INVOKABLE constructors become the class method "Create"
//   properties   Q_PROPERTY, all of visibility mvPublished
//   fields       classes have none; custom fields name MEMBER properties
//   indexed properties, event-typed properties: no meta-object counterpart
//   records      Q_GADGET types; their Q_PROPERTYs are the fields, their Q_INVOKABLEs the methods
//   enumerations Q_ENUM types; sets are Q_FLAG types
#include "codec/ustring.h"
#include "engine/host/class_members.h"
#include "engine/host/record_wrapper.h"
#include "engine/runtime/variant.h"

#include <QMetaType>
#include <QVariant>

namespace tarn {

class TatClasses;

// Makes the meta-object importer the engine's type importer. Using any meta class or gadget
// record type (meta_classes.h) installs it too.
void InstallMetaObjectImport();

// Member kind of a Qt type: integers, characters, enumerations, floats, sets (flags), objects,
// variants, 64-bit integers, lists and strings by their nearest kind; a gadget is tkClass
// (records travel as objects); anything else, a class reference included, tkNone.
TatTypeKind ScrTypeKind(QMetaType type);

// A script value as a typed value of the type. Objects must be live host objects of the
// type's class, records wrappers of the same record type, class references (const
// QMetaObject *) entries of the registry given; a value that cannot become the type raises
// "Invalid class typecast".
QVariant ScrPrepareValue(QMetaType type, const Variant &value, const TatClasses *registry = nullptr);

// A typed value as the machine takes it (ReturnOutputArgValue, SetInputArgValue). A gadget
// value is borrowed from `value`, which must outlive the result.
TatValue ValueOf(const QVariant &value);

// Plain conversions: a Variant in its natural Qt form, and a Qt value in its result form.
QVariant ToQVariant(const Variant &value);
Variant FromQVariant(const QVariant &value);

} // namespace tarn
