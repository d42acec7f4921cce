#pragma once
// The text watermark overlay: turns its text into the overlay's picture, always drawn at 144
// points in the chosen typeface and then scaled into the area, as the output draws it.

#include "Utilities/AreaSelect/KWImageWatermarkView.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

class KWWatermarkView : public KWImageWatermarkView {
    Q_OBJECT
public:
    explicit KWWatermarkView(const QSize &size, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The first text (none or an empty one before) sizes the area to the text at 52 points, keeping its origin
    // and clipped to the bounds; later texts leave the area alone. An empty text shows nothing.
    void setText(const QString &text);

    QFont textFont() const { return m_textFont; }
    // Only the typeface is kept: the size becomes 144 points. Nothing gives the bold
    // application font.
    void setTextFont(const std::optional<QFont> &font);

    QColor textColor() const { return m_textColor; }
    // An invalid colour draws in the shared fallback colour.
    void setTextColor(const QColor &color);

    // The area a text takes at 52 points from the area's origin. Where it would pass an edge it is
    // held inside the bounds, clear of their edges by a twentieth of each side: moved back
    // inside, and shrunk (keeping its shape) when larger than the room.
    QRectF calculateStringRect(const QString &text) const;

private:
    void updateContextImage();

    QString m_text;
    QFont m_textFont;
    QColor m_textColor;
};
