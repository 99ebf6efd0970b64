#pragma once
// The dark look "Ruby Graphite": Fusion, a dark palette and a style sheet carried in the
// program's resources; and the window font with its CJK fallback.
#include <QFont>

class QApplication;
class QColor;
class QWidget;

namespace tarn {

// 微软雅黑 9 pt where it is installed, else an installed CJK sans (Noto Sans CJK).
QFont Window_Font();

// Applies style, palette and style sheet; false when the style sheet resource is missing.
bool Apply_Theme(QApplication &app);

// Gives a check box or label caption its own colour in a way the style sheets above it
// cannot override, greyed while it is disabled. A light colour gets a dark backing so it
// stays readable on the light command strip.
void Set_Caption_Colour(QWidget *widget, const QColor &colour);

} // namespace tarn
