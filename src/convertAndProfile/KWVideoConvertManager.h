#pragma once
// Functions on profile setting values (the texts a profile's settings hold) that the conversion
// manager, the builders and the profile settings sheet share. "keep origin" means "as the source".

#include <QtCore/QSizeF>
#include <QtCore/QString>

inline const QString kKWKeepOrigin = QStringLiteral("keep origin");

// The two tests are built once, with the profile functions (ZQProfileParser.cpp):
// true when the value is exactly "keep origin" (letter case included); false for null.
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

