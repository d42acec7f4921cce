#pragma once
// Typed reads from the property lists of the profile catalogue (profile files, category lists,
// recent-profile archives). Every reader checks the stored value against the type it expects;
// a value of the wrong type is logged (naming the key and the file or context) and the reader
// answers its fallback, so outside data can never stop the program.

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// The C library's reading of a text as a truth value: leading white space is skipped, then an
// optional sign and leading zeros; the text is true when the next character is one of "YyTt"
// or a digit 1 to 9 ("1", "YES", "true", "0001" are true; "NO", "false", "0", "" are false).
bool KWTextBoolValue(const QString &text);
// The leading decimal integer of a text, after white space and an optional sign; 0 when the text
// does not begin with one. Saturates at the int range.
int KWTextIntValue(const QString &text);
// The leading decimal number of a text ("29.97fps" gives 29.97); 0 when it does not begin with
// one (also for "nan" and "inf", which are not numbers here).
float KWTextFloatValue(const QString &text);

// Readers of dictionary[key]. An absent key answers the fallback silently; a present key of the
// wrong type is logged with the context and answers the fallback.
//
// A boolean is a boolean, a number (non-zero is true) or a text (KWTextBoolValue).
bool KWReadBool(const QVariantMap &dict, const QString &key, bool fallback, const QString &context);
// An integer is an integer number, a real number with no fraction, or a text holding only a
// decimal integer (white space around it allowed); it must fit an int.
int KWReadInteger(const QVariantMap &dict, const QString &key, int fallback, const QString &context);
// A text; the fallback is a null QString unless given.
QString KWReadText(const QVariantMap &dict, const QString &key, const QString &context,
                   const QString &fallback = QString());
// An array of texts; entries of another type are logged and left out. nullopt when absent or not
// an array.
std::optional<QStringList> KWReadTextList(const QVariantMap &dict, const QString &key,
                                          const QString &context);
// A dictionary; nullopt when absent or not a dictionary.
std::optional<QVariantMap> KWReadDictionary(const QVariantMap &dict, const QString &key,
                                            const QString &context);
// A text or a dictionary of texts (language code -> text), as titles and descriptions are
// stored. Dictionary entries that are not texts are logged and left out. An invalid QVariant
// when absent or of another type.
QVariant KWReadLocalizedText(const QVariantMap &dict, const QString &key, const QString &context);

// The text of a localized value: the text itself, or the dictionary's entry for the preferred
// language code, else its "en" entry, else a null QString.
QString KWLocalizedTextValue(const QVariant &value);

// ---- Profile setting values ----
// The texts a profile's settings hold, as the manager, the builders, the items and the profile
// settings sheet read them. "keep origin" means "as the source".

inline const QString kKWKeepOrigin = QStringLiteral("keep origin");

// True when the value is exactly "keep origin" (letter case included); false for null.
bool KWIsKeepOrigin(const QString &value);
// True when the value is null or lower-cases to "keep origin".
bool KWIsKeepOriginOrNil(const QString &value);
// The value itself; for exactly "keep origin" the number as "%.2f" instead.
QString KWKeepOriginOrNumber(const QString &value, double number);

// An aspect option for an encoder: every "x" becomes the separator; a text that then splits at
// the separator into two parts whose second has the integer value 1 gives its first part alone
// ("16x9" with ":" gives "16:9", "2.35x1" gives "2.35"). Null gives null.
QString KWAspectRatioText(const QString &aspect, const QString &separator);

// A size from a "WIDTHxHEIGHT" text, read lower-cased with each part's leading integer:
// "keep origin" gives the source size; a text that is not exactly two parts joined by "x"
// gives 1 x 1.
QSizeF KWSizeFromResolutionKeepingOrigin(const QString &resolution, double sourceWidth, double sourceHeight);
// The same, but "keep origin" and any text that is not exactly two parts joined by "x" give the
// default size.
QSizeF KWSizeFromResolution(const QString &resolution, double defaultWidth, double defaultHeight);
