#pragma once
// A language's name in another language ("en" shown in "de" is "Englisch"), through ICU: Qt's
// locale names each language only in that language itself.

#include <QtCore/QString>

// code and displayLanguage are BCP 47 tags ("zh-Hans", "pt-PT", "de"); the code itself when ICU
// knows no name for it.
QString KWLanguageDisplayName(const QString &code, const QString &displayLanguage);
