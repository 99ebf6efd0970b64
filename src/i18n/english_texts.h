#pragma once
// The English translation of the window's texts, compiled from tarnwick_en.ts and carried as
// a resource. QtCore only: a program without widgets (tarnscript) speaks English with the
// same texts the window shows, so each text has one source.
#include <QTranslator>

namespace tarn {

// Loads the English translation into `translator`; false when it cannot be read.
bool Load_English_Translation(QTranslator &translator);

// While it lives, texts read through TUi::tr are English. Needs a QCoreApplication.
class TEnglishTexts {
public:
    TEnglishTexts();
    ~TEnglishTexts();
    TEnglishTexts(const TEnglishTexts &) = delete;
    TEnglishTexts &operator=(const TEnglishTexts &) = delete;

    bool installed() const { return FInstalled; }

private:
    QTranslator FTranslator;
    bool FInstalled = false;
};

} // namespace tarn
