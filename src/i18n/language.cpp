/*
 * Keeps the window's language as process-wide state and switches every open window's texts between
 * the Chinese sources and their English translation. Apply_Language swaps the installed
 * QTranslator, delivers pending language-change events, then walks each top-level widget tree.
 * Each text found in a tree is mapped back to its source through a table read once from the
 * translation's source file, then passed through TUi::tr again. Changes found in a tree are
 * gathered first and applied afterwards, the actions' before the widgets'. Parse_Language and
 * Choose_Language turn textual codes into a TUiLanguage.
 */
#include "i18n/language.h"
#include "i18n/english_texts.h"
#include "i18n/ui_text.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <functional>
#include <vector>

namespace tarn {

namespace {

const QString kTsFile = QStringLiteral(":/i18n/tarnwick_en.ts");

// Chinese until Apply_Language changes it; Current_Language reads it.
TUiLanguage g_language = TUiLanguage::Chinese;
// Owned here; non-null only while a loaded English translation is installed.
QTranslator *g_translator = nullptr;

// The text of a <source> or <translation>: characters, with <byte value="xd"/> standing for
// a control character.
QString ReadTsText(QXmlStreamReader &xml) {
    QString text;
    // Entered just after the element's start tag, so depth starts at 1 and the loop stops at the
    // matching end tag; nested elements raise depth so their end tags do not end it early.
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"byte") {
                QString value = xml.attributes().value(QStringLiteral("value")).toString();
                // A value with a leading 'x' is read as hexadecimal without the 'x', any other as
                // decimal; a value that does not parse gives character 0.
                const bool hex = value.startsWith(u'x');
                text += QChar(value.mid(hex ? 1 : 0).toUShort(nullptr, hex ? 16 : 10));
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// Translation -> source, read from the translation's own source file (carried beside the
// compiled one, which cannot be enumerated). It lets a shown English text find its source.
const QHash<QString, QString> &SourcesByTranslation() {
    // Built once on first use and kept for the process; if the file cannot be opened the table
    // stays empty, and only source texts can then be retranslated.
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        QFile file(kTsFile);
        if (!file.open(QIODevice::ReadOnly)) return m;
        QXmlStreamReader xml(&file);
        QString source, translation;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"message") {
                // Each message starts empty, so a message lacking a source or translation cannot
                // inherit the previous message's.
                source.clear();
                translation.clear();
            } else if (xml.isStartElement() && xml.name() == u"source") {
                source = ReadTsText(xml);
            } else if (xml.isStartElement() && xml.name() == u"translation") {
                translation = ReadTsText(xml);
            } else if (xml.isEndElement() && xml.name() == u"message" && !translation.isEmpty()) {
                m.insert(translation, source);
            }
        }
        return m;
    }();
    return map;
}

QString InCurrentLanguage(const QString &text) {
    if (text.isEmpty()) return text;
    // A shown translation is looked up to its source, and any other text is taken as a source
    // itself; tr then gives its current form. With English installed a source yields its English
    // text; with no translator tr returns the source, so an English text goes back to Chinese.
    // Text known neither way comes back unchanged.
    return TUi::tr(qUtf8Printable(SourcesByTranslation().value(text, text)));
}

// Changes are gathered first and made afterwards: a button that shows an action copies the
// action's texts when the action changes, so the button's own texts are read before that.
using TChanges = std::vector<std::function<void()>>;

template <typename Get, typename Set>
void Convert(TChanges &changes, Get get, Set set) {
    // The getter runs now, while the setter is only queued, holding the new text by value; an
    // unchanged text queues nothing.
    const QString now = get();
    const QString shown = InCurrentLanguage(now);
    if (shown != now) changes.push_back([set, shown] { set(shown); });
}

void RetranslateWidget(TChanges &changes, QWidget *w) {
    Convert(changes, [&] { return w->toolTip(); }, [=](const QString &t) { w->setToolTip(t); });
    Convert(changes, [&] { return w->windowTitle(); }, [=](const QString &t) { w->setWindowTitle(t); });
    Convert(changes, [&] { return w->statusTip(); }, [=](const QString &t) { w->setStatusTip(t); });
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        Convert(changes, [&] { return b->text(); }, [=](const QString &t) { b->setText(t); });
    if (auto *l = qobject_cast<QLabel *>(w)) {
        // A caption written down the side has its words one per line.
        const bool vertical = l->text().contains(u'\n');
        Convert(
            changes, [&] { return vertical ? QString(l->text()).replace(u'\n', u' ') : l->text(); },
            [=](const QString &t) { l->setText(vertical ? QString(t).replace(u' ', u'\n') : t); });
    }
    if (auto *g = qobject_cast<QGroupBox *>(w))
        Convert(changes, [&] { return g->title(); }, [=](const QString &t) { g->setTitle(t); });
    if (auto *e = qobject_cast<QLineEdit *>(w))
        Convert(changes, [&] { return e->placeholderText(); }, [=](const QString &t) { e->setPlaceholderText(t); });
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        Convert(changes, [&] { return e->placeholderText(); }, [=](const QString &t) { e->setPlaceholderText(t); });
    if (auto *m = qobject_cast<QMenu *>(w))
        Convert(changes, [&] { return m->title(); }, [=](const QString &t) { m->setTitle(t); });
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        Convert(changes, [&] { return s->specialValueText(); }, [=](const QString &t) { s->setSpecialValueText(t); });
    if (auto *s = qobject_cast<QSpinBox *>(w)) {
        Convert(changes, [&] { return s->suffix(); }, [=](const QString &t) { s->setSuffix(t); });
        Convert(changes, [&] { return s->prefix(); }, [=](const QString &t) { s->setPrefix(t); });
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(w))
        for (int i = 0; i < tabs->count(); ++i) {
            Convert(changes, [&] { return tabs->tabText(i); }, [=](const QString &t) { tabs->setTabText(i, t); });
            Convert(changes, [&] { return tabs->tabToolTip(i); }, [=](const QString &t) { tabs->setTabToolTip(i, t); });
        }
    // Editable combo boxes are left alone; only the items of non-editable ones are converted.
    if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable())
        for (int i = 0; i < c->count(); ++i)
            Convert(changes, [&] { return c->itemText(i); }, [=](const QString &t) { c->setItemText(i, t); });
    if (auto *tree = qobject_cast<QTreeWidget *>(w); tree && tree->headerItem())
        for (int i = 0; i < tree->columnCount(); ++i)
            Convert(changes, [&] { return tree->headerItem()->text(i); },
                    [=](const QString &t) { tree->headerItem()->setText(i, t); });
    if (auto *table = qobject_cast<QTableWidget *>(w))
        for (int i = 0; i < table->columnCount(); ++i)
            if (QTableWidgetItem *h = table->horizontalHeaderItem(i))
                Convert(changes, [&] { return h->text(); }, [=](const QString &t) { h->setText(t); });
}

void RetranslateAction(TChanges &changes, QAction *a) {
    Convert(changes, [&] { return a->text(); }, [=](const QString &t) { a->setText(t); });
    Convert(changes, [&] { return a->toolTip(); }, [=](const QString &t) { a->setToolTip(t); });
    Convert(changes, [&] { return a->statusTip(); }, [=](const QString &t) { a->setStatusTip(t); });
}

} // namespace

QString Retranslated(const QString &shown) { return InCurrentLanguage(shown); }

bool Parse_Language(const QString &text, TUiLanguage &language) {
    // Only the first two characters after trimming and lowering count, so " EN_us" and "english"
    // both give English, while "z" or "" is unknown and leaves `language` untouched.
    const QString code = text.trimmed().toLower().left(2);
    if (code == u"en") {
        language = TUiLanguage::English;
        return true;
    }
    if (code == u"zh") {
        language = TUiLanguage::Chinese;
        return true;
    }
    return false;
}

QString Language_Code(TUiLanguage language) {
    // Any value other than English maps to "zh".
    return language == TUiLanguage::English ? QStringLiteral("en") : QStringLiteral("zh");
}

TUiLanguage Choose_Language(const QString &option, const QString &environment, const QString &remembered) {
    TUiLanguage language = TUiLanguage::Chinese;
    // The first candidate that parses wins: option "", environment "en_US" and remembered "zh"
    // give English, because the empty option fails to parse and is skipped.
    for (const QString &candidate : {option, environment, remembered})
        if (Parse_Language(candidate, language)) return language;
    return TUiLanguage::Chinese;
}

TUiLanguage Current_Language() { return g_language; }

void Apply_Language(TUiLanguage language) {
    // The previous translator is removed and deleted first, so a switch to Chinese leaves no
    // translator installed.
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator);
        delete g_translator;
        g_translator = nullptr;
    }
    // Set even when the English file fails to load below; the translator is then deleted and the
    // texts stay in their source form.
    g_language = language;
    if (language == TUiLanguage::English) {
        auto *translator = new QTranslator;
        if (Load_English_Translation(*translator)) {
            QCoreApplication::installTranslator(translator);
            g_translator = translator;
        } else {
            delete translator;
        }
    }
    // Widgets that compose texts at run time remake them on this event; let them do it
    // now, before the fixed texts are changed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    for (QWidget *w : QApplication::topLevelWidgets()) Retranslate_Widget_Tree(w);
}

void Retranslate_Widget_Tree(QWidget *root) {
    if (!root) return;
    TChanges actions, widgets;
    RetranslateWidget(widgets, root);
    // findChildren searches recursively, so every descendant widget is visited, not only direct
    // children.
    for (QWidget *w : root->findChildren<QWidget *>()) RetranslateWidget(widgets, w);
    QList<QAction *> all = root->findChildren<QAction *>();
    // Actions added to the root but owned elsewhere are not among its children; they are appended
    // once, skipping any already found.
    for (QAction *a : root->actions())
        if (!all.contains(a)) all << a;
    for (QAction *a : all) RetranslateAction(actions, a);
    for (auto &change : actions) change();
    for (auto &change : widgets) change();
}

} // namespace tarn
