#include "Utilities/KWLanguageDisplayName.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

QString KWLanguageDisplayName(const QString &code, const QString &displayLanguage)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(code.toStdString(), status);
    if (U_FAILURE(status) || language.isBogus())
        return code;
    status = U_ZERO_ERROR;
    icu::Locale display = icu::Locale::forLanguageTag(displayLanguage.toStdString(), status);
    // A language the tag does not name ("C", "") shows the names in English.
    if (U_FAILURE(status) || display.isBogus() || std::string(display.getLanguage()).size() < 2)
        display = icu::Locale::getEnglish();
    icu::UnicodeString name;
    language.getDisplayName(display, name);
    if (name.isEmpty())
        return code;
    return QString(reinterpret_cast<const QChar *>(name.getBuffer()), name.length());
}
