#pragma once
// The picture of a text watermark, drawn alike for the editor's overlay and for the output.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <optional>

// The font and colour a text watermark takes when its setting has none (a DVD title's setting
// carries neither): the bold application font at 144 points in light grey.
QFont KWWatermarkFallbackFont();
QColor KWWatermarkFallbackColor();

// A text picture exactly as large as the text drawn in the font and colour; a missing font or an
// invalid colour takes the fallback. An empty text gives a null image.
QImage renderWatermarkText(const QString &text, const std::optional<QFont> &font, const QColor &color);
