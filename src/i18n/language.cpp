#include "i18n/language.h"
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

namespace tarn {

namespace {

const QString kQmFile = QStringLiteral(":/i18n/tarnwick_en.qm");
const QString kTsFile = QStringLiteral(":/i18n/tarnwick_en.ts");

TUiLanguage g_language = TUiLanguage::Chinese;
QTranslator *g_translator = nullptr;

// Translation -> source, read from the translation's own source file (carried beside the
// compiled one, which cannot be enumerated). It lets a shown English text find its source.
const QHash<QString, QString> &SourcesByTranslation() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        QFile file(kTsFile);
        if (!file.open(QIODevice::ReadOnly)) return m;
        QXmlStreamReader xml(&file);
        QString source, translation;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"message") {
                source.clear();
                translation.clear();
            } else if (xml.isStartElement() && xml.name() == u"source") {
                source = xml.readElementText();
            } else if (xml.isStartElement() && xml.name() == u"translation") {
                translation = xml.readElementText();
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
    return TUi::tr(qUtf8Printable(SourcesByTranslation().value(text, text)));
}

template <typename Get, typename Set>
void Convert(Get get, Set set) {
    const QString now = get();
    const QString shown = InCurrentLanguage(now);
    if (shown != now) set(shown);
}

void RetranslateWidget(QWidget *w) {
    Convert([&] { return w->toolTip(); }, [&](const QString &t) { w->setToolTip(t); });
    Convert([&] { return w->windowTitle(); }, [&](const QString &t) { w->setWindowTitle(t); });
    Convert([&] { return w->statusTip(); }, [&](const QString &t) { w->setStatusTip(t); });
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        Convert([&] { return b->text(); }, [&](const QString &t) { b->setText(t); });
    if (auto *l = qobject_cast<QLabel *>(w))
        Convert([&] { return l->text(); }, [&](const QString &t) { l->setText(t); });
    if (auto *g = qobject_cast<QGroupBox *>(w))
        Convert([&] { return g->title(); }, [&](const QString &t) { g->setTitle(t); });
    if (auto *e = qobject_cast<QLineEdit *>(w))
        Convert([&] { return e->placeholderText(); }, [&](const QString &t) { e->setPlaceholderText(t); });
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        Convert([&] { return e->placeholderText(); }, [&](const QString &t) { e->setPlaceholderText(t); });
    if (auto *m = qobject_cast<QMenu *>(w))
        Convert([&] { return m->title(); }, [&](const QString &t) { m->setTitle(t); });
    if (auto *s = qobject_cast<QSpinBox *>(w)) {
        Convert([&] { return s->suffix(); }, [&](const QString &t) { s->setSuffix(t); });
        Convert([&] { return s->prefix(); }, [&](const QString &t) { s->setPrefix(t); });
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(w))
        for (int i = 0; i < tabs->count(); ++i) {
            Convert([&] { return tabs->tabText(i); }, [&](const QString &t) { tabs->setTabText(i, t); });
            Convert([&] { return tabs->tabToolTip(i); }, [&](const QString &t) { tabs->setTabToolTip(i, t); });
        }
    if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable())
        for (int i = 0; i < c->count(); ++i)
            Convert([&] { return c->itemText(i); }, [&](const QString &t) { c->setItemText(i, t); });
    if (auto *tree = qobject_cast<QTreeWidget *>(w); tree && tree->headerItem())
        for (int i = 0; i < tree->columnCount(); ++i)
            Convert([&] { return tree->headerItem()->text(i); },
                    [&](const QString &t) { tree->headerItem()->setText(i, t); });
    if (auto *table = qobject_cast<QTableWidget *>(w))
        for (int i = 0; i < table->columnCount(); ++i)
            if (QTableWidgetItem *h = table->horizontalHeaderItem(i))
                Convert([&] { return h->text(); }, [&](const QString &t) { h->setText(t); });
}

void RetranslateAction(QAction *a) {
    Convert([&] { return a->text(); }, [&](const QString &t) { a->setText(t); });
    Convert([&] { return a->toolTip(); }, [&](const QString &t) { a->setToolTip(t); });
    Convert([&] { return a->statusTip(); }, [&](const QString &t) { a->setStatusTip(t); });
}

} // namespace

bool Parse_Language(const QString &text, TUiLanguage &language) {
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
    return language == TUiLanguage::English ? QStringLiteral("en") : QStringLiteral("zh");
}

TUiLanguage Choose_Language(const QString &option, const QString &environment, const QString &remembered) {
    TUiLanguage language = TUiLanguage::Chinese;
    for (const QString &candidate : {option, environment, remembered})
        if (Parse_Language(candidate, language)) return language;
    return TUiLanguage::Chinese;
}

TUiLanguage Current_Language() { return g_language; }

void Apply_Language(TUiLanguage language) {
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator);
        delete g_translator;
        g_translator = nullptr;
    }
    g_language = language;
    if (language == TUiLanguage::English) {
        auto *translator = new QTranslator;
        if (translator->load(kQmFile)) {
            QCoreApplication::installTranslator(translator);
            g_translator = translator;
        } else {
            delete translator;
        }
    }
    for (QWidget *w : QApplication::topLevelWidgets()) Retranslate_Widget_Tree(w);
}

void Retranslate_Widget_Tree(QWidget *root) {
    if (!root) return;
    RetranslateWidget(root);
    for (QWidget *w : root->findChildren<QWidget *>()) RetranslateWidget(w);
    for (QAction *a : root->findChildren<QAction *>()) RetranslateAction(a);
    for (QAction *a : root->actions()) RetranslateAction(a);
}

} // namespace tarn
