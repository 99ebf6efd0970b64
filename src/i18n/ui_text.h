#pragma once
// The texts the window shows are written in Chinese and read through TUi::tr, so that an
// installed translation can show them in another language. One context for all of them:
// the same source text means the same thing wherever it appears.
#include <QCoreApplication>

namespace tarn {

class TUi {
    Q_DECLARE_TR_FUNCTIONS(TUi)
};

// A text kept elsewhere as a source (marked with QT_TRANSLATE_NOOP("TUi", ...)), in the
// current language; any other text unchanged.
inline QString Ui_Translate(const QString &source) {
    return QCoreApplication::translate("TUi", source.toUtf8().constData());
}

} // namespace tarn
