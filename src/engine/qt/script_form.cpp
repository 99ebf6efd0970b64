/*
 * Turns a Qt Designer form description (XML) into a live script form and declares the matching
 * classes to the scripter. TScriptForm is a hidden QDialog host object whose run script is built
 * from the machine and whose members resolve through its meta-object. TScriptFormLoader strips
 * connections to slots the form lacks and saves them as "Sender.OnSignal=Routine" event lines,
 * then builds the widgets through TFormUiLoader. It then calls ReadState to bind those events and
 * apply saved properties, and finally applies Position and BorderStyle. The factory creates forms
 * through registered constructors, while PrepareFormClass and DefineFormClass declare the
 * component properties that scripts use.
 */
#include "engine/qt/script_form.h"

#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter.h"
#include "engine/qt/rtti_import.h"
#include "engine/qt/signal_events.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/virtual_machine.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDomDocument>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QUiLoader>

#include <unordered_map>

namespace tarn {

namespace {

QString qs(const UString &s)
{
    // Copies the UTF-16 code units as they are; the size is the UString's unit count, so no
    // terminator is needed.
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}
UString us(const QString &s)
{
    // QString stores UTF-16, so its code units reinterpret directly as char16_t and its size is
    // the unit count.
    return UString(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

// Widgets scripts can reach must be host objects: the loader makes these instead of the
// plain Qt classes. Their host class is the Qt class's, so members come from its meta-object.
template <class W>
class TScriptWidget final : public W, public TObject {
public:
    explicit TScriptWidget(QWidget *parent) : W(parent) {}
    // A script sees a TScriptWidget<QLabel> as the QLabel host class, so imports and HostClassOf
    // lookups by meta-object match the widget.
    TClass ClassType() const noexcept override { return HostClassOf(&W::staticMetaObject); }
};

// Meta lets PrepareFormClass declare a widget's class before any instance exists; Make is what the
// loader calls to build one.
struct TWidgetKind {
    const QMetaObject *Meta;
    QWidget *(*Make)(QWidget *parent);
};

template <class W>
TWidgetKind kind()
{
    // The lambda captures nothing, so it converts to the plain function pointer Make.
    return {&W::staticMetaObject, [](QWidget *parent) -> QWidget * { return new TScriptWidget<W>(parent); }};
}

const TWidgetKind *widgetKind(const QString &className)
{
    // Built once on first use. Lookup is by exact, case-sensitive Qt class name.
    static const std::unordered_map<QString, TWidgetKind> kinds{
        {"QWidget", kind<QWidget>()},           {"QLabel", kind<QLabel>()},
        {"QPushButton", kind<QPushButton>()},   {"QLineEdit", kind<QLineEdit>()},
        {"QCheckBox", kind<QCheckBox>()},       {"QRadioButton", kind<QRadioButton>()},
        {"QComboBox", kind<QComboBox>()},       {"QSpinBox", kind<QSpinBox>()},
        {"QDoubleSpinBox", kind<QDoubleSpinBox>()}, {"QTextEdit", kind<QTextEdit>()},
        {"QPlainTextEdit", kind<QPlainTextEdit>()}, {"QGroupBox", kind<QGroupBox>()},
        {"QFrame", kind<QFrame>()},             {"QListWidget", kind<QListWidget>()},
        {"QProgressBar", kind<QProgressBar>()}, {"QSlider", kind<QSlider>()},
    };
    auto it = kinds.find(className);
    // On a miss this returns nullptr: the loader then falls back to QUiLoader's own widget, and
    // PrepareFormClass to the QWidget class.
    return it == kinds.end() ? nullptr : &it->second;
}

// QUiLoader that reads the description into an existing form: the root widget of the
// description is the form itself.
class TFormUiLoader : public QUiLoader {
public:
    explicit TFormUiLoader(QWidget *root) : FRoot(root) {}
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        // The first createWidget call is for the description's root widget. Returning the existing
        // form makes every loaded child a child of it, and the root's name becomes the form's
        // objectName. FRootMade is never reset, so each loader serves exactly one load.
        if (!FRootMade) {
            FRootMade = true;
            FRoot->setObjectName(name);
            return FRoot;
        }
        // Only classes in the widgetKind table become TScriptWidget host objects; any other class
        // is a plain Qt widget.
        if (const TWidgetKind *k = widgetKind(className)) {
            QWidget *w = k->Make(parent);
            w->setObjectName(name);
            return w;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    QWidget *FRoot;
    bool FRootMade = false;
};

QObject *childNamed(QObject *form, const UString &name)
{
    // A null form or an empty name finds nothing, so an object property saved with an empty value
    // is written as null.
    if (!form || name.empty())
        return nullptr;
    const QString n = qs(name);
    // findChildren searches all descendants, not just direct children; the first case-insensitive
    // match in its order wins.
    for (QObject *c : form->findChildren<QObject *>())
        if (c->objectName().compare(n, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

// A component property of the script's internal object: the child of the form the running
// run script belongs to.
void runFormChildGetter(void *, TatVirtualMachine &m)
{
    // One getter serves every component property: the property's own name is the child looked up,
    // on the form that owns the running run script.
    QObject *form = QObjectOf(RunScriptObject(&m.Script()));
    m.ReturnOutputArg(ObjectToVariant(HostObjectOf(childNamed(form, m.CurrentPropertyName()))));
}

// A component property of a form class: the child of the object it is called on.
void formChildGetter(void *, TatVirtualMachine &m)
{
    // Here the form is the object the property is read on rather than the run script's form, so
    // the getter works for any instance of the form class.
    QObject *form = QObjectOf(CurrentHostObject(m));
    m.ReturnOutputArg(ObjectToVariant(HostObjectOf(childNamed(form, m.CurrentPropertyName()))));
}

std::unordered_map<TClass, TScriptFormConstructor> &formConstructors()
{
    // Seeded with TScriptForm itself, so the default form class can always be created, as a
    // non-template form; RegisterScriptFormClass adds the others.
    static std::unordered_map<TClass, TScriptFormConstructor> map{
        {TScriptForm::StaticClass(), [](QWidget *owner) { return new TScriptForm(owner, false); }}};
    return map;
}

bool isLastApplied(const UString &name)
{
    // ReadState skips these names, and LoadFormResource applies them after every other saved
    // property, Position before BorderStyle. Centering by Position uses the form's current size.
    return SameText(name, u"Position") || SameText(name, u"BorderStyle");
}

bool splitNameValue(const UString &line, UString &name, UString &value)
{
    // Splits at the first '=', so the value may itself contain '=': "Caption=a=b" gives "Caption"
    // and "a=b". Neither part is trimmed.
    const size_t eq = line.find(u'=');
    if (eq == UString::npos)
        return false;
    name = line.substr(0, eq);
    value = line.substr(eq + 1);
    return true;
}

} // namespace

// ---- TScriptForm ------------------------------------------------------------------------------

TClass TScriptForm::StaticClass() noexcept
{
    // Function-local statics, so the host class is built once; its parent is the QDialog host
    // class.
    static const TatHostClass cls(u"TScriptForm", HostClassOf(&QDialog::staticMetaObject));
    // The comma expression runs RegisterMetaClass exactly once, on the first call, linking the
    // host class to the form's meta-object.
    static const bool linked = (RegisterMetaClass(&cls, &staticMetaObject), true);
    (void)linked;
    return &cls;
}

TClass TScriptForm::ClassType() const noexcept
{
    // Once SetScriptClass has accepted a script class, the form reports that class instead of
    // TScriptForm.
    return FScriptClass ? FScriptClass : StaticClass();
}

TScriptForm::TScriptForm(QWidget *owner, bool templateForm) : QDialog(owner)
{
    CreateNew();
    FTemplateForm = templateForm;
}

void TScriptForm::CreateNew()
{
    setVisible(false);
    // Each CreateNew call appends one more entry. ReadState writes it to the "visible" property,
    // matched case-insensitively, so a loaded form starts hidden unless a later saved line says
    // otherwise.
    FSaveProps.push_back(u"Visible=False");
}

TScriptForm::~TScriptForm()
{
    // The run script is forgotten and the pointer cleared before the script is freed.
    TatScript *run = FRunScript;
    if (run) {
        ForgetRunScript(*run);
        FRunScript = nullptr;
        FreeRunScript(run);
    }
}

void TScriptForm::CreateFromScript(TatVirtualMachine &machine)
{
    // The callback hands the script's class to SetScriptClass. A run script derived from an
    // original script takes over that script's form description before loading.
    TatScript &run = BuildRunScript(machine, this, sbForm, kScriptFormTexts, [this](TClass c) { SetScriptClass(c); });
    if (TatScript *base = run.OriginalScript())
        run.ScriptInfo().SetFormResource(base->ScriptInfo().FormResource());
    SetRunScript(&run);
    auto *scripter = dynamic_cast<TatCustomScripter *>(run.Scripter());
    TScriptFormLoader loader(this);
    // Event lines are bound only when the run script's scripter is a TatCustomScripter with
    // LoadFormEvents set.
    loader.LoadFormResource(run.ScriptInfo().FormResource(), scripter && scripter->LoadFormEvents());
}

void TScriptForm::SetScriptClass(TClass cls)
{
    // A null class or one outside TScriptForm's hierarchy is ignored, and the previous script
    // class stays.
    if (!cls || !cls->InheritsFrom(StaticClass()))
        return;
    FScriptClass = cls;
    // Members of the script's class are invoked through the form's meta-object.
    RegisterMetaClass(cls, metaObject());
}

void TScriptForm::ReadState()
{
    // The loader's hook binds events and applies properties first. A template form is then hidden
    // again, because a saved Visible line could have shown it.
    if (FOnReadState)
        FOnReadState();
    if (FTemplateForm)
        setVisible(false);
}

bool TScriptForm::IsShortCut(QKeyEvent *event)
{
    auto *scripter = FRunScript ? dynamic_cast<TatCustomScripter *>(FRunScript->Scripter()) : nullptr;
    // Debug keys work only on a modal form whose scripter is running and paused. In every other
    // case the key goes to QDialog as usual.
    if (!event || !scripter || !isModal() || !scripter->Running() || !scripter->Paused())
        return false;
    switch (event->key()) {
    case Qt::Key_F7:
        scripter->DebugTraceIntoLine();
        return true;
    case Qt::Key_F8:
        scripter->DebugStepOverLine();
        return true;
    case Qt::Key_F9:
        scripter->SetPaused(false);
        return true;
    default:
        return false;
    }
}

void TScriptForm::keyPressEvent(QKeyEvent *event)
{
    // A handled key is accepted and not passed on, so QDialog never sees F7, F8 or F9 while the
    // script is paused.
    if (IsShortCut(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TScriptForm::SetPosition(TPosition v)
{
    FPosition = v;
    // Only poScreenCenter moves the form; other values are just stored. Worked example: available
    // area 1920x1040 at the origin has center (959,519), and a 400x300 form's rect center is
    // (199,149), so the form moves to (760,370). Nothing moves when no screen is known.
    if (v == poScreenCenter)
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
}

// ---- TScriptFormLoader --------------------------------------------------------------------------

TScriptFormLoader::TScriptFormLoader(IScriptBasedForm *form) : FForm(form)
{
    // Installs this loader's ReadState as the form's read-state hook; TScriptForm::ReadState calls
    // it.
    FForm->SetOnReadState([this] { ReadState(); });
}

void TScriptFormLoader::LoadFormResource(const UString &formRes, bool loadEvents)
{
    auto *form = dynamic_cast<QWidget *>(FForm->GetFormComponent());
    if (!form)
        throw Exception(u"The script form is not a widget");
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    if (!doc.setContent(qs(formRes), &error, &line, &column))
        throw Exception(u"Invalid form description: " + us(error) + u" (line " + us(QString::number(line)) + u")");
    const QDomElement rootWidget = doc.documentElement().firstChildElement("widget");
    const QString rootClass = rootWidget.attribute("class");
    if (rootClass != "QWidget" && rootClass != "QDialog")
        throw Exception(u"Invalid form description: the root widget must be a QWidget or a QDialog, not " +
                        us(rootClass));
    const QString rootName = rootWidget.attribute("name");

    // A connection to a slot the form does not have is an event assignment of a method the
    // host does not know: it becomes a binding to the script routine of that name.
    FLastSearchedMethod.clear();
    QDomElement connections = doc.documentElement().firstChildElement("connections");
    // The next sibling is fetched before removeChild, because a detached element has no siblings
    // left to walk.
    for (QDomElement c = connections.firstChildElement("connection"); !c.isNull();) {
        QDomElement next = c.nextSiblingElement("connection");
        const QString receiver = c.firstChildElement("receiver").text().trimmed();
        const QString slot = c.firstChildElement("slot").text().trimmed();
        const QByteArray normalized = QMetaObject::normalizedSignature(slot.toUtf8().constData());
        // Slot signatures are normalized before lookup, so spacing differences still match an
        // existing slot; only connections aimed at the root form are considered.
        if (receiver == rootName && form->metaObject()->indexOfMethod(normalized.constData()) < 0) {
            // With no '(' the index is -1 and left(-1) yields the whole slot text.
            FLastSearchedMethod = us(slot.left(slot.indexOf('(')));
            const QString sender = c.firstChildElement("sender").text().trimmed();
            QString signal = c.firstChildElement("signal").text().trimmed();
            signal = signal.left(signal.indexOf('('));
            if (loadEvents && !signal.isEmpty() && !FLastSearchedMethod.empty()) {
                // Worked example: sender "OkButton", signal "clicked()", slot "OkClick()" gives
                // the line "OkButton.OnClicked=OkClick".
                const QString event = "On" + signal.left(1).toUpper() + signal.mid(1);
                FForm->GetSaveEvents().push_back(us(sender) + u"." + us(event) + u"=" + FLastSearchedMethod);
                FLastSearchedMethod.clear();
            }
            // Removed even when events are not loaded, so QUiLoader never tries to connect to the
            // missing slot.
            connections.removeChild(c);
        }
        c = next;
    }

    // QUiLoader reads from a device, so the edited document is serialized into an in-memory
    // buffer.
    QByteArray bytes = doc.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TFormUiLoader loader(form);
    if (!loader.load(&buffer, nullptr))
        throw Exception(u"Cannot read form description: " + us(loader.errorString()));

    // TScriptForm's ReadState runs this loader's hook and then hides a template form; any other
    // form runs the hook directly.
    if (auto *f = dynamic_cast<TScriptForm *>(form))
        f->ReadState();
    else
        ReadState();
    UString name, value;
    // The outer loop over the two names fixes their order whatever the save order. Repeated lines
    // are each applied in turn, so the last one wins.
    for (const char16_t *last : {u"Position", u"BorderStyle"})
        for (const UString &line : FForm->GetSaveProps())
            if (splitNameValue(line, name, value) && SameText(name, last))
                ApplySavedProperty(form, name, value);
}

void TScriptFormLoader::ReadState()
{
    TObject *formObject = FForm->GetFormComponent();
    QObject *form = QObjectOf(formObject);
    TatScript *run = FForm->GetRunScript();
    auto *scripter = run ? dynamic_cast<TatCustomScripter *>(run->Scripter()) : nullptr;
    for (const UString &line : FForm->GetSaveEvents()) {
        const size_t dot = line.find(u'.');
        // '=' is searched from the dot onward. A line missing either separator is skipped, as is a
        // component that cannot be found.
        const size_t eq = line.find(u'=', dot == UString::npos ? 0 : dot);
        if (dot == UString::npos || eq == UString::npos)
            continue;
        const UString component = line.substr(0, dot);
        const UString event = line.substr(dot + 1, eq - dot - 1);
        const UString routine = line.substr(eq + 1);
        // "SELF", in any case, means the form itself; any other name is a descendant found by
        // childNamed.
        TObject *instance = SameText(component, u"SELF") ? formObject : HostObjectOf(childNamed(form, component));
        if (!instance || !scripter)
            continue;
        if (QObject *q = QObjectOf(instance))
            DefineSignalEventAdapters(*q->metaObject());
        scripter->EventBroker().SetEvent(instance, event, routine, scripter, epReplaceCall, run);
    }
    UString name, value;
    for (const UString &line : FForm->GetSaveProps())
        if (splitNameValue(line, name, value) && !isLastApplied(name))
            ApplySavedProperty(form, name, value);
}

void ApplySavedProperty(QObject *form, const UString &name, const UString &value)
{
    if (!form)
        return;
    const QMetaObject *mo = form->metaObject();
    QMetaProperty prop;
    // propertyCount includes inherited properties, and names match case-insensitively. A property
    // that is missing or read-only is silently skipped.
    for (int i = 0; i < mo->propertyCount(); ++i)
        if (QString::fromLatin1(mo->property(i).name()).compare(qs(name), Qt::CaseInsensitive) == 0) {
            prop = mo->property(i);
            break;
        }
    if (!prop.isValid() || !prop.isWritable())
        return;
    const QString text = qs(value);
    if (prop.isFlagType()) {
        // "[a,b]": each piece a value name; fewer than 3 characters is the empty set.
        int bits = 0;
        if (text.size() >= 3) {
            QString inner = text;
            if (inner.startsWith('['))
                inner.remove(0, 1);
            if (inner.endsWith(']'))
                inner.chop(1);
            // Worked example: "[AlignLeft,AlignTop]" becomes both bits ORed together, while "[]"
            // has fewer than 3 characters and yields 0. Pieces are not trimmed and unknown keys
            // are dropped, so " AlignTop" adds nothing.
            for (const QString &piece : inner.split(',')) {
                bool ok = false;
                const int v = prop.enumerator().keyToValue(piece.toLatin1().constData(), &ok);
                if (ok)
                    bits |= v;
            }
        }
        prop.write(form, bits);
        return;
    }
    if (prop.isEnumType()) {
        bool ok = false;
        const int v = prop.enumerator().keyToValue(text.toLatin1().constData(), &ok);
        // An unknown key leaves the property unchanged.
        if (ok)
            prop.write(form, v);
        return;
    }
    const QMetaType type = prop.metaType();
    if (type.flags() & QMetaType::PointerToQObject) {
        // The value names a descendant object; if none matches, null is written.
        QObject *child = childNamed(form, value);
        prop.write(form, QVariant::fromValue(child));
        return;
    }
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QVariant: {
        QVariant v(text);
        // A QVariant property receives the string as it is; otherwise a failed conversion leaves
        // the property unchanged.
        if (type.id() == QMetaType::QVariant || v.convert(type))
            prop.write(form, v);
        return;
    }
    default:
        return; // other kinds are not described by text
    }
}

// ---- factory ------------------------------------------------------------------------------------

bool TVCLScriptFormFactory::ImplementsScriptBasedForm(TClass cls) const
{
    // True only for TScriptForm and classes derived from it.
    return cls && cls->InheritsFrom(TScriptForm::StaticClass());
}

bool TVCLScriptFormFactory::ReleaseBusyForm(TObject *form)
{
    auto *f = dynamic_cast<TScriptForm *>(form);
    if (!f)
        return false;
    f->hide();
    // The form is hidden at once and destroyed later by the event loop, not during this call.
    f->deleteLater();
    return true;
}

TObject *TVCLScriptFormFactory::CreateScriptForm(TObject *owner, TatVirtualMachine &machine)
{
    TatScripterRegistry *registry = RegistryOf(machine);
    TClass cls = registry ? registry->ScriptFormClass() : nullptr;
    // The registry's form class must derive from TScriptForm and also have a constructor
    // registered in formConstructors.
    if (!cls || !cls->InheritsFrom(TScriptForm::StaticClass()))
        machine.RuntimeError(u"ScriptFormClass must derive from TScriptForm");
    auto it = formConstructors().find(cls);
    if (it == formConstructors().end())
        machine.RuntimeError(FormatMessage(u"Class %s cannot be created by scripts", {cls->ClassName()}));
    QWidget *parent = nullptr;
    if (owner) {
        // A non-null owner must be a QWidget host object; it becomes the Qt parent.
        parent = qobject_cast<QWidget *>(QObjectOf(owner));
        if (!parent)
            machine.RuntimeError(u"Owner must be a widget");
    }
    TScriptForm *form = it->second(parent);
    if (parent)
        form->setWindowFlag(Qt::Window, true); // an owned form is still a window of its own
    // If the form's script fails, the half-built form is deleted and the same exception
    // propagates.
    try {
        form->CreateFromScript(machine);
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

void TVCLScriptFormFactory::PrepareFormClass(TatCustomScripter &scripter, TatScript &script, const UString &className,
                                             const UString &formResource)
{
    QDomDocument doc;
    if (!doc.setContent(qs(formResource)))
        return; // reading the description when a form is made reports the fault
    // The scripter's form class, or TScriptForm by default, is imported first; the script's class
    // className is then declared as a class derived from it.
    TClass formClass = scripter.ScriptFormClass() ? scripter.ScriptFormClass() : TScriptForm::StaticClass();
    scripter.DefineClassByRTTI(formClass, {}, kDefaultVisibilityFilter, true, roNone);
    TatClass *entry = scripter.DefineClass(ScriptClassRef(className, formClass), className);
    // A design-time stand-in of the form is the script's default instance while it compiles,
    // so the script names the form's own members (Close, WindowTitle) without "Self.".
    static std::unordered_map<const TatScript *, std::unique_ptr<TScriptForm>> designForms;
    // One design form per script, held until the script's OnDestroy runs. That handler calls any
    // earlier handler first, then drops the entry.
    std::unique_ptr<TScriptForm> &design = designForms[&script];
    if (!design) {
        design = std::make_unique<TScriptForm>(nullptr, true);
        design->SetDesignScript(&script);
        auto previous = script.OnDestroy;
        script.OnDestroy = [previous](TatScript &s) {
            if (previous)
                previous(s);
            designForms.erase(&s);
        };
    }
    design->SetScriptClass(entry->ClassRef());
    scripter.ScriptUsesObject(script, design.get(), {}, className);
    TatObject *internal = scripter.ScriptIntInstance(script);
    const QDomElement root = doc.documentElement().firstChildElement("widget");
    // elementsByTagName walks all nested widgets below the root but not the root itself. Unnamed
    // widgets are skipped, and unknown classes are declared as QWidget.
    const QDomNodeList widgets = root.elementsByTagName("widget");
    for (int i = 0; i < widgets.count(); ++i) {
        const QDomElement w = widgets.at(i).toElement();
        const UString name = us(w.attribute("name"));
        if (name.empty())
            continue;
        const TWidgetKind *k = widgetKind(w.attribute("class"));
        const QMetaObject *mo = k ? k->Meta : &QWidget::staticMetaObject;
        const TClass wc = HostClassOf(mo);
        scripter.DefineClassByRTTI(wc, {}, kDefaultVisibilityFilter, true, roNone);
        DefineSignalEventAdapters(*mo);
        // Each named widget gets two properties. The internal instance's property resolves through
        // the run script's form, while the script class's property resolves through the object it
        // is read on.
        if (internal && internal->atClass())
            internal->atClass()->DefineProp(name, tkClass, TMachineProc{&runFormChildGetter, nullptr}, {}, wc);
        entry->DefineProp(name, tkClass, TMachineProc{&formChildGetter, nullptr}, {}, wc);
    }
}

void InstallScriptForms()
{
    // Static, so the installed pointer stays valid for the whole program.
    static TVCLScriptFormFactory factory;
    SetScriptFormFactory(&factory);
    SetDeferredCall([](std::function<void()> action) {
        // Deferred actions are queued on the application object and run later in its event loop;
        // with no application instance they are dropped.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(action), Qt::QueuedConnection);
    });
    InstallMetaObjectImport();
    InstallQtEventBinding();
}

void RegisterScriptFormClass(TClass cls, TScriptFormConstructor constructor)
{
    // Registering a class again replaces its earlier constructor.
    formConstructors()[cls] = constructor;
}

// ---- host forms -----------------------------------------------------------------------------------

TatClass *DefineFormClass(TatCustomScripter &scripter, QObject *form, const UString &formClassName)
{
    if (!form)
        throw EatDefinitionError(u"Invalid class on call to DefineClass");
    TObject *host = HostObjectOf(form);
    // A host object reports its own class, which may be a script class; otherwise the class comes
    // from the QObject's meta-object.
    TClass ref = host ? host->ClassType() : HostClassOf(form->metaObject());
    // Under another name the class is a class of its own derived from the form's (see AddForm).
    if (!formClassName.empty() && !SameText(formClassName, ref->ClassName()))
        ref = ScriptClassRef(formClassName, ref);
    // For a renamed class the parent, that is the form's real class, is imported; the new class
    // then inherits its members.
    scripter.DefineClassByRTTI(ref->ClassParent() ? ref->ClassParent() : ref, {}, kDefaultVisibilityFilter, true,
                               roNone);
    TatClass *cls = scripter.DefineClass(ref, formClassName);
    // Every named descendant that is a host object gets a component property typed by its class.
    // Unnamed or non-host children are skipped.
    for (QObject *child : form->findChildren<QObject *>())
        if (TObject *c = HostObjectOf(child); c && !child->objectName().isEmpty()) {
            scripter.DefineClassByRTTI(c->ClassType(), {}, kDefaultVisibilityFilter, true, roNone);
            cls->DefineProp(us(child->objectName()), tkClass, TMachineProc{&formChildGetter, nullptr}, {},
                            c->ClassType());
        }
    return cls;
}

namespace {
void addNamedForm(TatCustomScripter &scripter, QObject *form, const UString &className, const char16_t *noName)
{
    // The form must have an objectName and be a host object; that name becomes the script's global
    // object name.
    if (!form || form->objectName().isEmpty())
        throw EatDefinitionError(noName);
    TObject *host = HostObjectOf(form);
    if (!host)
        throw EatDefinitionError(FormatMessage(u"Object %s is not a host object", {us(form->objectName())}));
    scripter.AddObject(us(form->objectName()), host);
    TatClass *cls = DefineFormClass(scripter, form, className);
    // Retypes the global property that AddObject created to the form class, so scripts see its
    // component properties.
    if (TatProperty *p = scripter.InternalClass()->PropertyByName(us(form->objectName())))
        p->PropertyClass = cls->ClassRef();
}
} // namespace

void AddForm(TatCustomScripter &scripter, QObject *form, const UString &formClassName)
{
    // AddForm and AddDataModule differ only in the error raised for a missing name.
    addNamedForm(scripter, form, formClassName, u"Cannot add form without a name");
}

void AddDataModule(TatCustomScripter &scripter, QObject *dataModule, const UString &dataModuleClassName)
{
    addNamedForm(scripter, dataModule, dataModuleClassName, u"Cannot add data module without a name");
}

} // namespace tarn
