#pragma once
// Event properties of host objects: a property whose value is a bound callback (a handler
// function plus the object it is bound to) of a declared event type. The event broker reads
// and writes such properties to install script routines as handlers; it finds them by name
// on an instance, first among the published properties of the instance's class, then through
// the resolvers other layers register (the Qt layer maps a QObject's signals to events).
//
// A handler is stored type-erased; the event type's signature is known to the code that
// fires the event and to the dispatcher class of the event's adapter, which cast the code
// back to  void (*)(void *data, Params...)  before calling it.
#include "codec/ustring.h"
#include "engine/host/host_object.h"
#include "engine/runtime/instruction.h"

#include <functional>

namespace tarn {

struct TatTypeInfo;
struct TatPropInfo;
class TatClass;
class TatProperty;
class TatVirtualMachine;
class Variant;

// The generic function-pointer type handler codes travel as (casting back to the real
// signature before a call is well-defined).
using TMethodCode = void (*)();

// A bound callback: handler code and the object it is bound to. No code: no handler.
struct TMethod {
    TMethodCode Code = nullptr;
    void *Data = nullptr;

    bool Assigned() const noexcept { return Code != nullptr; }
    friend bool operator==(const TMethod &, const TMethod &) = default;
};

// Calls and binds handlers of one event signature. Hosts fire their events with Call:
//   using TNotifyEventSig = TatEventSignature<TObject *>;
//   TatEventSignature<TObject *>::Call(FOnClick, this);
template <class... Params>
struct TatEventSignature {
    using Fn = void (*)(void *data, Params...);
    static TMethod Bind(Fn fn, void *data) { return {reinterpret_cast<TMethodCode>(fn), data}; }
    static void Call(const TMethod &m, Params... args)
    {
        if (m.Code)
            reinterpret_cast<Fn>(m.Code)(m.Data, args...);
    }
};

// One event property of a class: its name, its event type (a TatTypeInfo of kind tkMethod
// whose identity names the signature) and access to the handler an instance holds. Objects
// of this class live for the whole process, so their addresses identify the property.
class TatEventPropInfo {
public:
    virtual ~TatEventPropInfo() = default;
    virtual UString Name() const = 0;
    virtual const TatTypeInfo *EventType() const = 0;
    // A property the instance cannot provide reads as no handler and ignores writes.
    virtual TMethod GetHandler(TObject &instance) const = 0;
    virtual void SetHandler(TObject &instance, const TMethod &handler) const = 0;
};

// The event property of a published property of kind tkMethod (interned per TatPropInfo).
const TatEventPropInfo *EventPropInfoOf(const TatPropInfo *info);

// Finds an event property by name (ASCII case ignored) on an instance, other layers' event
// properties when its published properties have none.
using TatEventPropertyResolver = std::function<const TatEventPropInfo *(TObject &instance, UStringView name)>;
const TatEventPropInfo *FindEventProperty(TObject &instance, UStringView name);
void RegisterEventPropertyResolver(TatEventPropertyResolver resolver);

// The accessors of an event property in the class registry: they act on the current object
// through the scripter's translate getter and setter below.
TMachineProc EventGetterProc(const TatEventPropInfo *info);
TMachineProc EventSetterProc(const TatEventPropInfo *info);
// Defines (SetProp) the event property in a registry class, kind tkMethod.
TatProperty *DefineEventProperty(TatClass &cls, const TatEventPropInfo &info);

// What the scripter does when a script reads or assigns an event property (Translate getter
// and setter). The getter starts from Null.
using TTranslateMethodGetterProc =
    std::function<void(TatVirtualMachine &machine, TObject &instance, const TatEventPropInfo &info, Variant &value)>;
using TTranslateMethodSetterProc =
    std::function<void(TatVirtualMachine &machine, TObject &instance, const TatEventPropInfo &info, const Variant &value)>;

} // namespace tarn
