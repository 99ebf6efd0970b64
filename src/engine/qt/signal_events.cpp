/*
 * Turns Qt signals into script event properties. For each instance and signal, a relay child
 * object receives the signal through a hand-answered qt_metacall and calls the handler stored in
 * it; GetHandler and SetHandler find or make that relay. Event infos and their parameter-list
 * types are interned in static maps, so a declaring class and index always yield the same object.
 * The dispatcher's Handler turns argv into script values, runs the routine, writes non-const
 * reference parameters back and routes any std::exception to the error handler.
 * InstallQtEventBinding registers the name resolver and the destroyed watcher once, and every
 * defining function calls it first.
 */
#include "engine/qt/signal_events.h"

#include "engine/host/classes.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/script_info.h"

#include <QByteArray>
#include <QVariant>
#include <QtGlobal>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tarn {

namespace {

// Holds the handler of one signal of one object: a child of the object, connected to the
// signal once. It has no meta-object of its own; its one slot is the first method index
// past QObject's, which qt_metacall answers.
class TatSignalRelay final : public QObject {
public:
    // Parenting to the instance ties the relay's lifetime to it and lets Of find it among the
    // children. The target index QObject::staticMetaObject.methodCount() is the first index past
    // QObject's methods, which qt_metacall below sees as id 0. Qt::DirectConnection runs the
    // handler at once, in the emitting thread.
    TatSignalRelay(QObject *instance, int signalIndex) : QObject(instance), FSignalIndex(signalIndex)
    {
        setObjectName(QStringLiteral("tarn_event_relay"));
        QMetaObject::connect(instance, signalIndex, this, QObject::staticMetaObject.methodCount(),
                             Qt::DirectConnection, nullptr);
    }
    int SignalIndex() const { return FSignalIndex; }
    TMethod Handler;

    // QObject::qt_metacall answers QObject's own methods and returns id minus its method count, so
    // a negative result means it was handled. What remains at id 0 is the relay's one slot;
    // argv[0] is the return slot and the signal's arguments start at argv[1]. Decrementing follows
    // the convention that tells a caller how many methods this level consumed.
    int qt_metacall(QMetaObject::Call call, int id, void **argv) override
    {
        id = QObject::qt_metacall(call, id, argv);
        if (id < 0)
            return id;
        if (call == QMetaObject::InvokeMetaMethod) {
            if (id == 0)
                TatQtSignalEvent::Signature::Call(Handler, argv);
            --id;
        }
        return id;
    }

    // Linear scan of the instance's children; dynamic_cast skips children that are not relays.
    // SetHandler only makes a relay when this finds none, so each instance has at most one relay
    // per signal index.
    static TatSignalRelay *Of(QObject *instance, int signalIndex)
    {
        for (QObject *child : instance->children())
            if (auto *relay = dynamic_cast<TatSignalRelay *>(child); relay && relay->FSignalIndex == signalIndex)
                return relay;
        return nullptr;
    }

private:
    int FSignalIndex;
};

// Loops start here so that QObject's own signals never become events.
int firstOwnSignal() { return QObject::staticMetaObject.methodCount(); }

QString qString(UStringView s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
UString uString(const QString &s) { return s.toStdU16String(); }

// Decided from the type name text: "int&" is a var parameter, "const QString&" is not, and "int"
// is not.
bool isVarParameter(const QMetaMethod &signal, int i)
{
    const QByteArray name = signal.parameterTypeName(i);
    return name.endsWith('&') && !name.startsWith("const ");
}

// When the parameter's type is not resolved as a meta type, the name is looked up with a trailing
// '&' removed ("MyType&" becomes "MyType"). The result can still be invalid; VariantFromQt then
// gives null.
QMetaType parameterType(const QMetaMethod &signal, int i)
{
    QMetaType type = signal.parameterMetaType(i);
    if (!type.isValid()) {
        QByteArray name = signal.parameterTypeName(i);
        if (name.endsWith('&'))
            name.chop(1);
        type = QMetaType::fromName(name);
    }
    return type;
}

// Function-local static shared by SetErrorHandler and reportError; it stays empty until a handler
// is set.
TatQtSignalDispatcher::ErrorHandler &errorHandler()
{
    static TatQtSignalDispatcher::ErrorHandler handler;
    return handler;
}

void reportError(const std::exception &e)
{
    if (errorHandler())
        errorHandler()(e);
    else
        qWarning("Script event handler failed: %s", e.what());
}

} // namespace

// ---- values ------------------------------------------------------------------------------------

Variant VariantFromQt(QMetaType type, const void *data)
{
    // Null data gives a null value. UInt is widened to 64 bits, so a value such as 3000000000
    // keeps its sign and size.
    if (!data)
        return Variant::null();
    switch (type.id()) {
    case QMetaType::Bool: return Variant(*static_cast<const bool *>(data));
    case QMetaType::Int: return Variant(std::int32_t(*static_cast<const int *>(data)));
    case QMetaType::UInt: return Variant(std::int64_t(*static_cast<const uint *>(data)));
    case QMetaType::Short: return Variant(std::int32_t(*static_cast<const short *>(data)));
    case QMetaType::UShort: return Variant(std::int32_t(*static_cast<const ushort *>(data)));
    case QMetaType::Char: return Variant(std::int32_t(*static_cast<const char *>(data)));
    case QMetaType::SChar: return Variant(std::int32_t(*static_cast<const signed char *>(data)));
    case QMetaType::UChar: return Variant(std::int32_t(*static_cast<const uchar *>(data)));
    case QMetaType::Long: return Variant(std::int64_t(*static_cast<const long *>(data)));
    case QMetaType::ULong: return Variant(std::int64_t(*static_cast<const ulong *>(data)));
    case QMetaType::LongLong: return Variant(std::int64_t(*static_cast<const qlonglong *>(data)));
    case QMetaType::ULongLong: return Variant(std::int64_t(*static_cast<const qulonglong *>(data)));
    case QMetaType::Double: return Variant(*static_cast<const double *>(data));
    case QMetaType::Float: return Variant(double(*static_cast<const float *>(data)));
    case QMetaType::QString: return Variant(uString(*static_cast<const QString *>(data)));
    case QMetaType::QChar: return Variant(UString(1, char16_t(static_cast<const QChar *>(data)->unicode())));
    case QMetaType::QByteArray: {
        const auto &bytes = *static_cast<const QByteArray *>(data);
        return Variant::fromBytes(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size()));
    }
    // A QVariant is unwrapped by the type it holds and converted again; an invalid QVariant gives
    // null.
    case QMetaType::QVariant: {
        const auto &v = *static_cast<const QVariant *>(data);
        return v.isValid() ? VariantFromQt(v.metaType(), v.constData()) : Variant::null();
    }
    default:
        break;
    }
    // Only QObjects that are also TObjects map to objects; for any other QObject the dynamic_cast
    // passes null to ObjectToVariant.
    if (type.flags() & QMetaType::PointerToQObject) {
        QObject *q = *static_cast<QObject *const *>(data);
        return ObjectToVariant(dynamic_cast<TObject *>(q));
    }
    return Variant::null();
}

// deref first, so a reference value writes the value it refers to. Every integer kind goes through
// toInt64 and is then cut to the target width: 300 written to UChar becomes 44. Types outside the
// switch return false and leave data untouched.
bool VariantToQt(const Variant &value, QMetaType type, void *data)
{
    const Variant &v = value.deref();
    switch (type.id()) {
    case QMetaType::Bool: *static_cast<bool *>(data) = v.toBoolean(); return true;
    case QMetaType::Int: *static_cast<int *>(data) = int(v.toInt64()); return true;
    case QMetaType::UInt: *static_cast<uint *>(data) = uint(v.toInt64()); return true;
    case QMetaType::Short: *static_cast<short *>(data) = short(v.toInt64()); return true;
    case QMetaType::UShort: *static_cast<ushort *>(data) = ushort(v.toInt64()); return true;
    case QMetaType::Char: *static_cast<char *>(data) = char(v.toInt64()); return true;
    case QMetaType::SChar: *static_cast<signed char *>(data) = static_cast<signed char>(v.toInt64()); return true;
    case QMetaType::UChar: *static_cast<uchar *>(data) = uchar(v.toInt64()); return true;
    case QMetaType::Long: *static_cast<long *>(data) = long(v.toInt64()); return true;
    case QMetaType::ULong: *static_cast<ulong *>(data) = ulong(v.toInt64()); return true;
    case QMetaType::LongLong: *static_cast<qlonglong *>(data) = v.toInt64(); return true;
    case QMetaType::ULongLong: *static_cast<qulonglong *>(data) = qulonglong(v.toInt64()); return true;
    case QMetaType::Double: *static_cast<double *>(data) = v.toDouble(); return true;
    case QMetaType::Float: *static_cast<float *>(data) = float(v.toDouble()); return true;
    case QMetaType::QString: *static_cast<QString *>(data) = qString(v.toUString()); return true;
    // The first UTF-16 unit of the text is taken; an empty text gives a null QChar.
    case QMetaType::QChar: {
        const UString s = v.toUString();
        *static_cast<QChar *>(data) = s.empty() ? QChar() : QChar(s[0]);
        return true;
    }
    case QMetaType::QByteArray: {
        const TBytes bytes = v.toBytes();
        *static_cast<QByteArray *>(data) =
            QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        return true;
    }
    default:
        return false;
    }
}

// ---- signal events ---------------------------------------------------------------------------------

const TatTypeInfo *SignalEventType(const QMetaMethod &signal)
{
    // The key is the parameter type names joined by commas: a signal with parameters (int,
    // QString) keys "int,QString" and is named "void(int,QString)". Signals with equal lists share
    // one TatTypeInfo, which is never freed.
    static std::map<std::string, std::unique_ptr<TatTypeInfo>> interned;
    QByteArray key;
    for (int i = 0; i < signal.parameterCount(); ++i) {
        if (i)
            key += ',';
        key += signal.parameterTypeName(i);
    }
    auto &slot = interned[key.toStdString()];
    if (!slot)
        slot = std::make_unique<TatTypeInfo>(
            TatTypeInfo{tkMethod, u"void(" + uString(QString::fromLatin1(key)) + u")", {}, 0, false, nullptr});
    return slot.get();
}

TatQtSignalEvent::TatQtSignalEvent(const QMetaMethod &signal, const TatTypeInfo *type)
    : FSignal(signal), FName(EventNameOf(signal)), FType(type)
{
}

// "clicked" becomes "OnClicked", "textChanged" becomes "OnTextChanged"; the rest of the name keeps
// its case.
UString TatQtSignalEvent::EventNameOf(const QMetaMethod &signal)
{
    QString name = QString::fromLatin1(signal.name());
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return u"On" + uString(name);
}

// Indices that are not signals give null. An inherited signal has the same absolute index in every
// descendant's meta-object, which is what lets the declaring class serve as key. Entries stay
// until the process ends.
const TatQtSignalEvent *TatQtSignalEvent::Of(const QMetaObject &mo, int signalIndex)
{
    const QMetaMethod signal = mo.method(signalIndex);
    if (!signal.isValid() || signal.methodType() != QMetaMethod::Signal)
        return nullptr;
    // Keyed by the class that declares the signal, so every descendant shares one event.
    const QMetaObject *owner = signal.enclosingMetaObject();
    static std::map<std::pair<const QMetaObject *, int>, std::unique_ptr<TatQtSignalEvent>> interned;
    auto &slot = interned[{owner, signalIndex}];
    if (!slot)
        slot = std::make_unique<TatQtSignalEvent>(signal, SignalEventType(signal));
    return slot.get();
}

// Overloads share one event name, so scanning in method order makes the first declared overload
// win.
const TatQtSignalEvent *TatQtSignalEvent::Find(const QMetaObject &mo, UStringView eventName)
{
    for (int i = firstOwnSignal(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() == QMetaMethod::Signal && SameText(EventNameOf(m), eventName))
            return Of(mo, i);
    }
    return nullptr;
}

// An instance that is not a QObject, or that never had a handler set, yields an empty TMethod.
TMethod TatQtSignalEvent::GetHandler(TObject &instance) const
{
    auto *q = dynamic_cast<QObject *>(&instance);
    TatSignalRelay *relay = q ? TatSignalRelay::Of(q, FSignal.methodIndex()) : nullptr;
    return relay ? relay->Handler : TMethod{};
}

// Clearing a handler where no relay exists makes none; clearing an existing one leaves the relay
// connected with an empty Handler.
void TatQtSignalEvent::SetHandler(TObject &instance, const TMethod &handler) const
{
    auto *q = dynamic_cast<QObject *>(&instance);
    if (!q)
        return;
    TatSignalRelay *relay = TatSignalRelay::Of(q, FSignal.methodIndex());
    if (!relay) {
        if (!handler.Assigned())
            return;
        relay = new TatSignalRelay(q, FSignal.methodIndex());
    }
    relay->Handler = handler;
}

// ---- dispatcher ---------------------------------------------------------------------------------------

std::unique_ptr<TatEventDispatcher> TatQtSignalDispatcher::Create()
{
    return std::unique_ptr<TatEventDispatcher>(new TatQtSignalDispatcher);
}

void TatQtSignalDispatcher::SetErrorHandler(ErrorHandler handler)
{
    errorHandler() = std::move(handler);
}

// self arrives as the base TatEventDispatcher pointer, hence the two casts. The before and after
// methods get the raw argv. The routine runs only if ShouldExecute held, the event is a signal
// event and Alive(d) still holds after the before call. If the before call or the routine throws,
// the after call is skipped and the error is reported instead.
void TatQtSignalDispatcher::Handler(void *self, void **argv)
{
    auto *d = static_cast<TatQtSignalDispatcher *>(static_cast<TatEventDispatcher *>(self));
    try {
        const auto *event = dynamic_cast<const TatQtSignalEvent *>(d->PropInfo());
        // The routine may unset this dispatcher: what comes after it is read first.
        const TMethod before = d->BeforeCall(), after = d->AfterCall();
        const bool run = d->ShouldExecute();
        TatQtSignalEvent::Signature::Call(before, argv);
        if (run && event && Alive(d)) {
            const QMetaMethod signal = event->Signal();
            std::vector<Variant> values;
            values.reserve(size_t(signal.parameterCount()));
            for (int i = 0; i < signal.parameterCount(); ++i)
                values.push_back(VariantFromQt(parameterType(signal, i), argv[i + 1]));
            d->ExecuteRoutine(values);
            for (int i = 0; i < signal.parameterCount(); ++i)
                if (isVarParameter(signal, i))
                    VariantToQt(values[size_t(i)], parameterType(signal, i), argv[i + 1]);
        }
        TatQtSignalEvent::Signature::Call(after, argv);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

// ---- registration ------------------------------------------------------------------------------------

void InstallQtEventBinding()
{
    // The static's initializer runs once per process, and its initialization is thread-safe under
    // C++11.
    static const bool installed = [] {
        RegisterEventPropertyResolver([](TObject &instance, UStringView name) -> const TatEventPropInfo * {
            auto *q = dynamic_cast<QObject *>(&instance);
            return q ? TatQtSignalEvent::Find(*q->metaObject(), name) : nullptr;
        });
        // The dispatcher is captured by reference, so the returned disconnect must run before the
        // dispatcher goes away. Instances that are not QObjects get no watcher.
        TatEventDispatcher::AddInstanceWatcher(
            [](TObject &instance, TatEventDispatcher &dispatcher) -> std::function<void()> {
                auto *q = dynamic_cast<QObject *>(&instance);
                if (!q)
                    return {};
                const QMetaObject::Connection c =
                    QObject::connect(q, &QObject::destroyed, [&dispatcher] { dispatcher.InstanceDestroyed(); });
                return [c] { QObject::disconnect(c); };
            });
        return true;
    }();
    (void)installed;
}

TatEventAdapter *DefineSignalEventAdapter(const QMetaMethod &signal)
{
    InstallQtEventBinding();
    return GlobalEventAdapters().DefineEventAdapter(SignalEventType(signal), &TatQtSignalDispatcher::Create,
                                                    TatQtSignalDispatcher::HandlerCode(), true);
}

void DefineSignalEventAdapters(const QMetaObject &mo)
{
    for (int i = firstOwnSignal(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            DefineSignalEventAdapter(mo.method(i));
}

// Returns without defining anything when the registry filters out tkMethod; a class without a
// registry always gets its events. For overloads such as valueChanged(int) and
// valueChanged(QString), only the first becomes an event property.
void DefineSignalEvents(TatClass &cls, const QMetaObject &mo)
{
    InstallQtEventBinding();
    const TatScripterRegistry *registry = cls.Scripter();
    if (registry && !(registry->TypeInfoFilter & (1u << tkMethod)))
        return;
    for (int i = firstOwnSignal(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() != QMetaMethod::Signal)
            continue;
        const TatQtSignalEvent *event = TatQtSignalEvent::Of(mo, i);
        // Among overloads the first declared names the event.
        if (event && TatQtSignalEvent::Find(mo, event->Name()) == event)
            DefineEventProperty(cls, *event);
    }
}

} // namespace tarn
