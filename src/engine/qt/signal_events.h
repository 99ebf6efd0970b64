#pragma once
// Qt signals as host events. A host object that is also a QObject offers each of its signals
// as an event property named "On" + the signal's name with its first letter in upper case
// (clicked -> "OnClicked"; among overloads the first declared). Its handler lives in a small
// relay object, a child of the instance, connected once to the signal; so assigning a script
// routine replaces or chains handlers as for any event property, and leaves the host's own
// connections to the signal alone.
//
// An event adapter per signal signature connects it to scripts: the signature's event type
// is named like "void(int,QString)", and its dispatcher hands the signal's arguments to the
// routine as script values; non-const reference parameters take the routine's var values
// back. Errors of routines run from a signal cannot travel through Qt's event delivery: they
// go to the error handler (by default a warning on the Qt log).
#include "engine/host/event_broker.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

#include <exception>
#include <functional>

namespace tarn {

class TatClass;

class TatQtSignalEvent final : public TatEventPropInfo {
public:
    // A signal handler: the arguments as Qt passes them to slots (argv[1..n]).
    using Signature = TatEventSignature<void **>;

    // The event of the signal of that method index (interned per class and index).
    static const TatQtSignalEvent *Of(const QMetaObject &mo, int signalIndex);
    // The event of that name among the class's signals (QObject's own excluded); none when
    // there is no such signal.
    static const TatQtSignalEvent *Find(const QMetaObject &mo, UStringView eventName);
    // "On" + the signal's name, first letter in upper case.
    static UString EventNameOf(const QMetaMethod &signal);

    UString Name() const override { return FName; }
    const TatTypeInfo *EventType() const override { return FType; }
    TMethod GetHandler(TObject &instance) const override;
    void SetHandler(TObject &instance, const TMethod &handler) const override;
    QMetaMethod Signal() const { return FSignal; }

    TatQtSignalEvent(const QMetaMethod &signal, const TatTypeInfo *type);

private:
    QMetaMethod FSignal;
    UString FName;
    const TatTypeInfo *FType;
};

// The event type of a signal's parameter list (interned).
const TatTypeInfo *SignalEventType(const QMetaMethod &signal);

// The dispatcher class of signal events.
class TatQtSignalDispatcher : public TatEventDispatcher {
public:
    using ErrorHandler = std::function<void(const std::exception &error)>;

    static std::unique_ptr<TatEventDispatcher> Create();
    static void Handler(void *self, void **argv);
    static TMethodCode HandlerCode() { return reinterpret_cast<TMethodCode>(&Handler); }
    // Where failures of routines run from signals go; none restores the warning.
    static void SetErrorHandler(ErrorHandler handler);
};

// Registers the signal dispatcher as the adapter of the signal's signature.
TatEventAdapter *DefineSignalEventAdapter(const QMetaMethod &signal);
// The same for every signal of the class (QObject's own excluded).
void DefineSignalEventAdapters(const QMetaObject &mo);
// Adds the class's signals to a registry class as event properties (kind tkMethod) while
// the registry imports events (its scripter's event support is on).
void DefineSignalEvents(TatClass &cls, const QMetaObject &mo);
// Lets the event broker find the signal events of QObject instances and watch their
// destroyed signal. Once per process; the functions above call it.
void InstallQtEventBinding();

// Script values of Qt values and back, for the types signals commonly carry (numbers,
// Boolean, QString, QChar, QByteArray as bytes, QObject pointers of host objects, QVariant).
Variant VariantFromQt(QMetaType type, const void *data);
// False when the type has no conversion.
bool VariantToQt(const Variant &value, QMetaType type, void *data);

} // namespace tarn
