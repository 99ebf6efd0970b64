/*
 * Sets up the application's dark look and the helpers that style single widgets. Window_Font
 * builds the 9 pt font from a list of fallback families. Apply_Theme sets the Fusion style and a
 * graphite palette with ruby highlights and grey disabled text, then loads a style sheet from the
 * program's resources. The palette is applied before the sheet is read, so a missing sheet still
 * leaves style and palette in place. Set_Caption_Colour gives one widget a sheet of its own, which
 * takes precedence over inherited sheets.
 */
#include "app/theme.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace tarn {

QFont Window_Font() {
    QFont font;
    // Qt tries these families in order and uses the first one installed.
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(9);
    return font;
}

bool Apply_Theme(QApplication &app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor graphite(53, 53, 56), deep(35, 35, 38), ruby(178, 34, 52), text(225, 225, 228);
    p.setColor(QPalette::Window, graphite);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, deep);
    p.setColor(QPalette::AlternateBase, graphite);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(64, 64, 68));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, ruby);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(230, 90, 100));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    app.setPalette(p);
    QFile sheet(QStringLiteral(":/tarnwick/ruby_graphite.qss"));
    if (!sheet.open(QIODevice::ReadOnly))
        return false;
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

void Set_Caption_Colour(QWidget *widget, const QColor &colour) {
    // A widget's own sheet wins over every sheet it inherits, whatever their selectors.
    const QString type = QString::fromLatin1(widget->metaObject()->className());
    // Example: a colour with lightness 0.8 counts as light and gets the dark #3a3a3f backing; pure
    // red, at 0.5, gets none.
    const bool light = colour.lightnessF() > 0.6;
    const QColor disabled = light ? QColor(150, 150, 150) : QColor(154, 154, 140);
    const QString backing = light ? QStringLiteral(" background-color: #3a3a3f; border-radius: 3px; padding: 1px 3px;")
                                  : QString();
    // Example: a QLabel in red gives "QLabel { color: #ff0000; } QLabel:disabled { color: #9a9a8c;
    // }".
    widget->setStyleSheet(QStringLiteral("%1 { color: %2;%3 } %1:disabled { color: %4; }")
                              .arg(type, colour.name(), backing, disabled.name()));
}

} // namespace tarn
