/*
 * Loads the bundled English translation and, through TEnglishTexts, keeps it installed in the
 * application for the object's lifetime, removing it on destruction only if installing succeeded.
 */
#include "i18n/english_texts.h"

#include <QCoreApplication>

namespace tarn {

bool Load_English_Translation(QTranslator &translator) {
    return translator.load(QStringLiteral(":/i18n/tarnwick_en.qm"));
}

TEnglishTexts::TEnglishTexts() {
    FInstalled = Load_English_Translation(FTranslator) && QCoreApplication::installTranslator(&FTranslator);
}

TEnglishTexts::~TEnglishTexts() {
    if (FInstalled) QCoreApplication::removeTranslator(&FTranslator);
}

} // namespace tarn
