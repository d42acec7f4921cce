#pragma once
// The interface language: the eleven choices of the Language menu, the set-up that runs before
// the application object exists, and the translators installed once it does.
//
// The chosen code is stored under "kAppCustomizeLanguage" ("Default" unless the user chose one);
// the language the interface comes up in is the first element of "AppleLanguages", which the
// set-up rewrites from the choice at every start.

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

class KWUserDefaults;
class QCoreApplication;

inline const QString kAppCustomizeLanguage = QStringLiteral("kAppCustomizeLanguage");
inline const QString kKWDefaultLanguageCode = QStringLiteral("Default");

// "Default", then the ten codes; a code's position is its menu item's tag.
const QStringList &KWApplicationLanguageCodes();
// The code of a tag; a null string for a tag outside the list.
QString KWApplicationLanguageCodeForTag(int tag);

// Maps a system locale onto one of the ten codes: by language for en, ja, de, it, fr, es and ko;
// by script for Chinese (Traditional: zh-Hant, Simplified: zh-Hans); pt-PT for Portuguese of
// Portugal; "en" for anything else (pt_BR, ru_RU, the C locale...).
QString KWLanguageCodeForLocale(const QLocale &locale);

// The menu title of a code: "Default" for the first choice, the language's name in its own
// language for the others (Qt's native name, which names the variant: "American English",
// "español de España", "português europeu").
QString KWLanguageMenuTitle(const QString &code);

// Registers "Default" for "kAppCustomizeLanguage" and writes "AppleLanguages" from the choice:
// the system locale's code for "Default" (or an unknown stored value), the chosen code otherwise.
// On any exception it reports on standard error and writes "en".
void KWSetupApplicationLanguage(KWUserDefaults &defaults, const QLocale &systemLocale);
// The same on the standard defaults and the system locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
void KWSetupApplicationLanguage();

// Installs the translators of a code on the application: ours from the application folder
// (Contents/Resources/translations/velmora_<locale>.qm) when present, and Qt's own from Qt's
// translations folder. Returns the files loaded.
QStringList KWInstallTranslators(QCoreApplication &application, const QString &code);
