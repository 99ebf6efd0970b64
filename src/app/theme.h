#pragma once
// The dark look "Ruby Graphite": Fusion, a dark palette and a style sheet carried in the
// program's resources; and the window font with its CJK fallback.
#include <QFont>

class QApplication;

namespace tarn {

// 微软雅黑 9 pt where it is installed, else an installed CJK sans (Noto Sans CJK).
QFont Window_Font();

// Applies style, palette and style sheet; false when the style sheet resource is missing.
bool Apply_Theme(QApplication &app);

} // namespace tarn
