/*
 * Draws the window's images in code and hands them to one shared set that registers and lists them
 * by name. A glyph function paints only a symbol in a given ink; toolbarImage and smallImage
 * create the canvas, lay a light tile under it for the hover look and pick the ink, while the
 * other image functions draw a whole picture. drawnImages ties each file name to a size and a draw
 * function, and imageSet keeps the single set built on that table, which the public functions at
 * the end use. Glyph coordinates are absolute, so a glyph fits only the canvas size it was written
 * for.
 */
#include "CustomerTable/KWControlImages.h"

#include "platform/KWImageStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QtMath>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <functional>

namespace {

// ---- Colours of the dark look ----

const QColor kWindow(43, 45, 51);
const QColor kInk(200, 204, 212);       // icons at rest
const QColor kInkHover(255, 255, 255);  // icons under the pointer
const QColor kAccent(116, 170, 255);    // the slider's fill blue
const QColor kAccentDeep(66, 124, 222);
const QColor kRecord(232, 72, 72);

enum class Look { Normal, Hover };

// Texts in the images are translated when drawn (a language change restarts the program) and
// drawn smaller when a translation would not fit.
QString imageText(const char *text)
{
    // Without a translation for this context translate() returns the source text, so the image
    // then shows the English word.
    return QCoreApplication::translate("KWControlImages", text);
}

// Sets the font but no colour: the text takes the painter's current pen, so callers set the pen
// first. The font stays changed afterwards.
void drawFittedText(QPainter &p, const QRectF &box, int flags, const QString &text, int pixelSize,
                    bool bold)
{
    QFont font = KWDrawingFont(pixelSize, bold);
    // Takes off one pixel at a time until the text fits the width. It stops at 7 pixels, so a very
    // long translation is still drawn at 7 and may be wider than the box. The height is not
    // checked.
    while (font.pixelSize() > 7 && QFontMetricsF(font).horizontalAdvance(text) > box.width())
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.drawText(box, flags, text);
}

// A small round badge with a plus, at the lower right of a glyph ("add").
void plusBadge(QPainter &p, const QPointF &centre, double radius)
{
    // The badge changes pen and brush; saving them lets a glyph go on drawing with its own after
    // the call.
    p.save();
    // The rim in the window colour separates the badge from the glyph it overlaps.
    p.setPen(QPen(kWindow, 2));
    p.setBrush(kAccent);
    p.drawEllipse(centre, radius, radius);
    p.setPen(KWInkPen(Qt::white, 2.2));
    // Half the radius on each side of the centre: a badge of radius 8 gets a plus 8 units long in
    // a circle 16 wide, before the pen's own width.
    const double arm = radius * 0.5;
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
    p.restore();
}

// ---- Glyphs, drawn in a 64 x 64 box ----

using Glyph = std::function<void(QPainter &, const QColor &)>;

// A strip from 12 to 48 across with a row of holes near its upper and lower edge; the badge comes
// last because it covers the lower right corner.
void filmGlyph(QPainter &p, const QColor &ink)
{
    const QRectF strip(12, 16, 36, 32);
    p.setPen(KWInkPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(strip, 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The holes start at x 16, 24, 32 and 40, the last ending at 44, so 4 units stay free at both
    // ends of the strip. The rows at y 20 and 40 keep the same distance from its top and bottom.
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(16 + i * 8, 20, 4, 4));
        p.drawRect(QRectF(16 + i * 8, 40, 4, 4));
    }
    // The picture between the sprocket rows: a play mark.
    QPainterPath play;
    // The mark spans y 27 to 37, clear of the hole rows that end at 24 and begin again at 40.
    play.moveTo(26, 27);
    play.lineTo(35, 32);
    play.lineTo(26, 37);
    play.closeSubpath();
    p.drawPath(play);
    plusBadge(p, QPointF(47, 46), 8);
}

// All points are fractions of the box, so one outline serves the toolbar, the small button and the
// menu item. The top 12% of the box stays empty: for the box (10, 12, 42, 36) the tab's top lies
// at y 16.3 and the body's top at 21.4.
QPainterPath folderPath(const QRectF &box)
{
    // A folder with a tab on its upper left.
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    QPainterPath path;
    path.moveTo(x, y + h * 0.12);
    path.lineTo(x + w * 0.36, y + h * 0.12);
    path.lineTo(x + w * 0.44, y + h * 0.26);
    path.lineTo(x + w, y + h * 0.26);
    path.lineTo(x + w, y + h);
    path.lineTo(x, y + h);
    path.closeSubpath();
    return path;
}

void photoFolderGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(KWInkPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(folderPath(QRectF(10, 12, 42, 36)));
    // A landscape inside: a sun and two hills.
    p.setPen(Qt::NoPen);
    // Sun and hills are filled with the ink and have no outline. Their base at y 44 stays 4 units
    // above the folder's bottom line at 48.
    p.setBrush(ink);
    p.drawEllipse(QPointF(21, 29), 3, 3);
    QPainterPath hills;
    hills.moveTo(15, 44);
    hills.lineTo(26, 32);
    hills.lineTo(32, 38);
    hills.lineTo(37, 33);
    hills.lineTo(46, 44);
    hills.closeSubpath();
    p.drawPath(hills);
    plusBadge(p, QPointF(49, 47), 8);
}

void cloudDownloadGlyph(QPainter &p, const QColor &ink)
{
    QPainterPath cloud;
    cloud.addEllipse(QRectF(10, 22, 20, 18));
    cloud.addEllipse(QRectF(19, 12, 24, 24));
    cloud.addEllipse(QRectF(34, 21, 20, 19));
    cloud.addRoundedRect(QRectF(18, 28, 28, 12), 4, 4);
    p.setPen(KWInkPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    // The cloud is built of overlapping shapes. With the winding rule simplified() melts them into
    // one outline; with the default odd-even rule the overlaps would count as holes and their
    // edges would be stroked too. The rule must therefore be set before simplified() is called.
    cloud.setFillRule(Qt::WindingFill);
    p.drawPath(cloud.simplified());
    // The arrow down out of the cloud, with a gap cut around it.
    QPainterPath arrow;
    arrow.setFillRule(Qt::WindingFill);
    // The shaft reaches down to y 42 while the head starts at 40. This overlap of 2 units lets
    // simplified() join both into one shape, so the stroke below does not run across the joint.
    arrow.addRect(QRectF(29, 27, 6, 15));
    arrow.moveTo(22.5, 40);
    arrow.lineTo(41.5, 40);
    arrow.lineTo(32, 52);
    arrow.closeSubpath();
    arrow = arrow.simplified();
    // A stroke 4 wide lies half outside the shape, which cuts a gap of 2 units into the cloud, and
    // half inside it.
    p.setPen(QPen(kWindow, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kAccent);
    p.drawPath(arrow);
    p.setPen(Qt::NoPen);
    // The second fill wins back the inner half of the stroke. Without it the shaft, 6 units wide,
    // would show only 2 units of blue.
    p.drawPath(arrow);
}

void cameraGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(KWInkPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9, 21, 32, 24), 5, 5);
    QPainterPath lens;
    // The lens starts on the body's right edge at x 41 and widens from 8 units high there to 22 at
    // its outer end.
    lens.moveTo(41, 29);
    lens.lineTo(54, 22);
    lens.lineTo(54, 44);
    lens.lineTo(41, 37);
    lens.closeSubpath();
    p.drawPath(lens);
    p.setPen(Qt::NoPen);
    p.setBrush(kRecord);
    p.drawEllipse(QPointF(17, 28), 3, 3);
}

void recordDesktopGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(KWInkPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9, 12, 46, 31), 3, 3);
    p.drawLine(QPointF(32, 43), QPointF(32, 50));
    p.drawLine(QPointF(22, 51), QPointF(42, 51));
    p.setPen(Qt::NoPen);
    p.setBrush(kRecord);
    // The record dot sits in the middle of the screen: y 27.5 is halfway between its top at 12 and
    // its bottom at 43.
    p.drawEllipse(QPointF(32, 27.5), 7, 7);
}

void gearGlyph(QPainter &p, const QColor &ink)
{
    const QPointF c(32, 32);
    QPainterPath gear;
    // Needed for the union below: teeth and body overlap, and under the odd-even rule the overlaps
    // would become holes.
    gear.setFillRule(Qt::WindingFill);
    gear.addEllipse(c, 14, 14);
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        // The call made last acts first on the points: the tooth, drawn upright around the origin,
        // is turned by a multiple of 45 degrees and only then moved to the centre. In the other
        // order it would be carried away from the gear.
        t.translate(c.x(), c.y());
        t.rotate(i * 45.0);
        QPainterPath tooth;
        // The tooth spans the distances 11 to 21 from the centre, so its inner 3 units lie inside
        // the body of radius 14 and no gap shows between them.
        tooth.addRoundedRect(QRectF(-4.5, -21, 9, 10), 2, 2);
        gear.addPath(t.map(tooth));
    }
    gear = gear.simplified();
    QPainterPath hole;
    hole.addEllipse(c, 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The hole is taken out of the shape, not painted over it, so the hover tile shows through the
    // middle.
    p.drawPath(gear.subtracted(hole));
}

void envelopeGlyph(QPainter &p, const QColor &ink)
{
    const QRectF box(10, 17, 44, 30);
    p.setPen(KWInkPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 3, 3);
    QPainterPath flap;
    flap.moveTo(12, 20);
    // The flap's tip lies at x 32, the middle of the envelope, and its ends stay inside the
    // rounded corners.
    flap.lineTo(32, 35);
    flap.lineTo(52, 20);
    p.drawPath(flap);
}

void trashGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(KWInkPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(14, 18), QPointF(50, 18));
    p.drawRoundedRect(QRectF(26, 11, 12, 7), 2, 2);
    QPainterPath body;
    // The path is left open at the top, so no line is drawn between the two upper ends; the lid's
    // line lies 4 units above them.
    body.moveTo(18, 22);
    body.lineTo(21, 52);
    body.lineTo(43, 52);
    body.lineTo(46, 22);
    p.drawPath(body);
    p.setPen(KWInkPen(ink, 2.4));
    // The bars stand 5.5 apart around the centre at x 32, which keeps them inside the body where
    // it narrows towards the bottom.
    for (double x : {26.5, 32.0, 37.5})
        p.drawLine(QPointF(x, 27), QPointF(x, 46));
}

// The radius comes from the width alone, so the box must be square. The hub and the shine follow
// the radius, and the caller picks a line width to suit the size. The pen is left in the accent
// colour.
void discGlyph(QPainter &p, const QColor &ink, const QRectF &box, double lineWidth)
{
    const QPointF c = box.center();
    const double r = box.width() / 2;
    p.setPen(KWInkPen(ink, lineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.drawEllipse(c, r * 0.28, r * 0.28);
    // A shine across the upper right.
    p.setPen(KWInkPen(kAccent, lineWidth));
    // Halfway between the hub at 0.28 and the rim at 1. In the 42-unit box the radius is 21 and
    // the shine runs at 13.4.
    const double sr = r * 0.64;
    // Angles are given in sixteenths of a degree, counter-clockwise from three o'clock, so the arc
    // runs from 20 to 70 degrees.
    p.drawArc(QRectF(c.x() - sr, c.y() - sr, 2 * sr, 2 * sr), 20 * 16, 50 * 16);
}

void dvdGlyph(QPainter &p, const QColor &ink)
{
    discGlyph(p, ink, QRectF(11, 11, 42, 42), 3);
    p.setFont(KWDrawingFont(9, true));
    // discGlyph leaves its accent pen behind; without this line the letters would be blue.
    p.setPen(ink);
    p.drawText(QRectF(11, 38, 42, 12), Qt::AlignCenter, QStringLiteral("DVD"));
}

// A 64 x 64 toolbar button: the glyph on a rounded tile that lights up under the pointer.
QImage toolbarImage(const Glyph &glyph, Look look)
{
    QImage image = KWDrawingCanvas(64, 64);
    QPainter p(&image);
    KWPrepareDrawing(p);
    if (look == Look::Hover) {
        p.setPen(Qt::NoPen);
        // White at 28 of 255, about 11%, lightens whatever background lies beneath. The tile is
        // drawn first so that the glyph stays on top of it.
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawRoundedRect(QRectF(1, 1, 62, 62), 10, 10);
    }
    glyph(p, look == Look::Hover ? kInkHover : kInk);
    return image;
}

// ---- Start, snapshot, open ----

QImage startImage(Look look)
{
    QImage image = KWDrawingCanvas(96, 40);
    QPainter p(&image);
    KWPrepareDrawing(p);
    QLinearGradient fill(0, 0, 0, 40);
    // lighter(112) makes both ends of the gradient 12% brighter, so hovering changes the
    // brightness but not the shape.
    const QColor top = look == Look::Hover ? kAccent.lighter(112) : kAccent;
    const QColor bottom = look == Look::Hover ? kAccentDeep.lighter(112) : kAccentDeep;
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(QPen(kAccentDeep.darker(130), 1));
    p.setBrush(fill);
    // The half-pixel inset puts the outline, one pixel wide, on pixel centres and keeps it inside
    // the 96 x 40 canvas.
    p.drawRoundedRect(QRectF(0.5, 0.5, 95, 39), 8, 8);
    // A play mark before the word.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath play;
    play.moveTo(16, 13);
    play.lineTo(27, 20);
    play.lineTo(16, 27);
    play.closeSubpath();
    p.drawPath(play);
    p.setPen(Qt::white);
    // The play mark ends at x 27 and the word gets the 62 pixels from 30 to 92. A longer
    // translation shrinks from 17 pixels down to fit.
    drawFittedText(p, QRectF(30, 0, 62, 40), Qt::AlignVCenter | Qt::AlignLeft, imageText("Start"), 17, true);
    return image;
}

// Works like toolbarImage on a 32 x 32 canvas. Its glyphs must be written in 32-unit coordinates;
// one made for the toolbar would run off the canvas.
QImage smallImage(const std::function<void(QPainter &, const QColor &)> &glyph, Look look)
{
    QImage image = KWDrawingCanvas(32, 32);
    QPainter p(&image);
    KWPrepareDrawing(p);
    if (look == Look::Hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    }
    glyph(p, look == Look::Hover ? kInkHover : kInk);
    return image;
}

void snapshotGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(KWInkPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    // The hump's lower edge reaches one unit into the body. The winding rule with simplified()
    // removes the lines between them, so a single outline is stroked.
    body.setFillRule(Qt::WindingFill);
    body.addRoundedRect(QRectF(5, 10, 22, 15), 3, 3);
    body.addRect(QRectF(11, 7, 8, 4));
    p.drawPath(body.simplified());
    p.drawEllipse(QPointF(16, 17.5), 4.2, 4.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(23, 13.5), 1.4, 1.4);
}

void openFolderGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(KWInkPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    // In this box the folder's body begins at y 11.7, so the accent line at 14.5 runs just below
    // its upper edge.
    p.drawPath(folderPath(QRectF(5, 7, 22, 18)));
    p.setPen(KWInkPen(kAccent, 2));
    p.drawLine(QPointF(9, 14.5), QPointF(23, 14.5));
}

// ---- DVD menu items, 16 x 16 ----

QImage menuDiscImage()
{
    QImage image = KWDrawingCanvas(16, 16);
    QPainter p(&image);
    KWPrepareDrawing(p);
    // Half the line width, 0.65, lies outside the circle, so the inset of 1.5 leaves 0.85 pixel
    // free and the rim is not cut off.
    discGlyph(p, kInk, QRectF(1.5, 1.5, 13, 13), 1.3);
    return image;
}

QImage menuFolderImage()
{
    QImage image = KWDrawingCanvas(16, 16);
    QPainter p(&image);
    KWPrepareDrawing(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(232, 190, 92));
    p.drawPath(folderPath(QRectF(1, 2, 14, 12)));
    return image;
}

QImage menuISOImage()
{
    QImage image = KWDrawingCanvas(16, 16);
    QPainter p(&image);
    KWPrepareDrawing(p);
    // A page with a folded corner holding a small disc.
    QPainterPath page;
    page.moveTo(3, 1);
    page.lineTo(10, 1);
    // The slanted edge from (10, 1) to here cuts off the upper right corner and makes the fold.
    page.lineTo(13.5, 4.5);
    page.lineTo(13.5, 15);
    page.lineTo(3, 15);
    page.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(90, 94, 104));
    p.drawPath(page);
    discGlyph(p, kInk, QRectF(5, 6.5, 7, 7), 1.0);
    return image;
}

// ---- Preview buttons, 32 x 32 ----

enum class PreviewGlyph { Play, Stop, Pause, Continue };

// The ring and its fill show whether the button is down; the symbol inside is the same in both
// looks and changes only its colour.
QImage previewImage(PreviewGlyph glyph, bool down)
{
    QImage image = KWDrawingCanvas(32, 32);
    QPainter p(&image);
    KWPrepareDrawing(p);
    p.setPen(QPen(down ? kAccent : QColor(120, 124, 134), 1.5));
    p.setBrush(down ? QColor(116, 170, 255, 60) : QColor(255, 255, 255, 14));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(Qt::NoPen);
    // Set once before the switch, as each symbol is filled with this brush and has no outline.
    p.setBrush(down ? kAccent.lighter(115) : kInk);
    QPainterPath triangle;
    switch (glyph) {
    case PreviewGlyph::Play:
        // The triangle's centre of mass is at x 15.8, close to the ring's centre at 16, though its
        // bounds reach from 12.5 to 22.5. Centring the bounds instead would make it look shifted
        // to the left.
        triangle.moveTo(12.5, 9.5);
        triangle.lineTo(22.5, 16);
        triangle.lineTo(12.5, 22.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        break;
    case PreviewGlyph::Stop:
        p.drawRoundedRect(QRectF(11, 11, 10, 10), 1.5, 1.5);
        break;
    case PreviewGlyph::Pause:
        // The bars cover 11 to 14.5 and 17.5 to 21, mirrored around x 16.
        p.drawRoundedRect(QRectF(11, 10, 3.5, 12), 1, 1);
        p.drawRoundedRect(QRectF(17.5, 10, 3.5, 12), 1, 1);
        break;
    case PreviewGlyph::Continue:
        p.drawRoundedRect(QRectF(10, 10, 3, 12), 1, 1);
        triangle.moveTo(15, 10);
        triangle.lineTo(23.5, 16);
        triangle.lineTo(15, 22);
        triangle.closeSubpath();
        p.drawPath(triangle);
        break;
    }
    return image;
}

// ---- The preview placeholder and the empty-list prompt ----

// A short film strip with sprocket holes and three frames, in a box of the given size.
void filmStripEmblem(QPainter &p, const QRectF &box, const QColor &color)
{
    const double holeRow = box.height() * 0.2;
    QPainterPath strip;
    strip.addRoundedRect(box, box.height() * 0.12, box.height() * 0.12);
    const int holes = 7;
    const double step = box.width() / holes;
    // The tighter of two limits sets the hole's side: 45% of the spacing or 55% of the row's
    // height. A 100 x 60 box gives 6.4 against 6.6, so the spacing decides; an 84 x 46 box gives
    // 5.4 against 5.06, so the row does.
    const double hole = std::min(step * 0.45, holeRow * 0.55);
    for (int i = 0; i < holes; ++i) {
        // Adding 0.5 centres each hole in its seventh of the width, which keeps the row even at
        // both ends.
        const double x = box.x() + step * (i + 0.5) - hole / 2;
        strip.addRect(QRectF(x, box.y() + (holeRow - hole) / 2, hole, hole));
        strip.addRect(QRectF(x, box.bottom() - holeRow + (holeRow - hole) / 2, hole, hole));
    }
    const double frameTop = box.y() + holeRow;
    const double frameHeight = box.height() - 2 * holeRow;
    const double gap = box.width() * 0.03;
    // Three frames share the width with four gaps, two of them at the ends. In a box 100 wide the
    // gap is 3 and each frame 29.3, so the last one ends at 97.
    const double frameWidth = (box.width() - 4 * gap) / 3;
    for (int i = 0; i < 3; ++i)
        strip.addRoundedRect(QRectF(box.x() + gap + i * (frameWidth + gap), frameTop, frameWidth,
                                    frameHeight), 2, 2);
    // Holes and frames lie inside the strip and do not touch each other, so odd-even filling
    // leaves them open and the background shows through. The winding rule would fill the whole
    // strip solid.
    strip.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(strip);
}

QImage companyImage()
{
    QImage image = KWDrawingCanvas(320, 180);
    QPainter p(&image);
    KWPrepareDrawing(p);
    QLinearGradient fill(0, 0, 0, 180);
    fill.setColorAt(0, QColor(34, 36, 42));
    fill.setColorAt(1, QColor(24, 25, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRect(image.rect());
    // The strip is centred by its numbers: 118 plus half of 84 is 160, the middle of the 320-pixel
    // canvas. A new size needs a new x.
    filmStripEmblem(p, QRectF(118, 44, 84, 46), kAccent);
    p.setPen(QColor(226, 229, 236));
    p.setFont(KWDrawingFont(30, true));
    p.drawText(QRectF(0, 100, 320, 40), Qt::AlignCenter, QStringLiteral("Velmora"));
    return image;
}

// The logo drawn centred on the black placeholder of a clip without a thumbnail: the film strip
// and the name, light on a transparent ground.
QImage placeholderEmblemImage()
{
    QImage image = KWDrawingCanvas(132, 80);
    QPainter p(&image);
    KWPrepareDrawing(p);
    // Centred in the same way: 32 plus half of 68 is 66, half the canvas width.
    filmStripEmblem(p, QRectF(32, 4, 68, 40), kAccent);
    p.setPen(QColor(226, 229, 236));
    p.setFont(KWDrawingFont(20, true));
    p.drawText(QRectF(0, 48, 132, 30), Qt::AlignCenter, QStringLiteral("Velmora"));
    return image;
}

QImage addVideosPromptImage()
{
    QImage image = KWDrawingCanvas(306, 203);
    QPainter p(&image);
    KWPrepareDrawing(p);
    QPen dashed(QColor(150, 155, 166), 2, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    // Dash lengths count in pen widths: at width 2 this means dashes of 10 pixels and gaps of 8,
    // and the round caps lengthen each dash by one pixel at both ends.
    dashed.setDashPattern({5, 4});
    p.setPen(dashed);
    p.setBrush(QColor(255, 255, 255, 10));
    p.drawRoundedRect(QRectF(2, 2, 302, 199), 14, 14);

    // A large film strip with an add badge.
    filmStripEmblem(p, QRectF(103, 30, 100, 60), kInk);
    // The badge overlaps the strip's lower right corner at (203, 90) and ends above the heading's
    // box, which starts at y 114.
    plusBadge(p, QPointF(200, 88), 17);

    // The prompt lies on the task list's white: a dark heading, a mid-grey hint.
    p.setPen(QColor(96, 102, 116));
    drawFittedText(p, QRectF(10, 114, 286, 32), Qt::AlignCenter, imageText("Add Videos"), 22, true);
    p.setPen(QColor(140, 145, 156));
    drawFittedText(p, QRectF(10, 148, 286, 24), Qt::AlignCenter, imageText("Drop video files here"), 14, false);
    return image;
}

// ---- The image switch, 60 x 24 ----

enum class SwitchLook { Off, On, Disabled };

QImage switchImage(SwitchLook look)
{
    QImage image = KWDrawingCanvas(60, 24);
    QPainter p(&image);
    KWPrepareDrawing(p);
    const QRectF pill(0.5, 0.5, 59, 23);
    QColor track = QColor(78, 82, 92);
    QColor knob = QColor(236, 238, 242);
    QColor text = QColor(220, 223, 230);
    if (look == SwitchLook::On)
        track = kAccentDeep;
    // The disabled look changes only colours; its knob and word stay in the Off position, because
    // the test below is true for On alone.
    if (look == SwitchLook::Disabled) {
        track = QColor(58, 60, 67);
        knob = QColor(104, 108, 118);
        text = QColor(112, 116, 126);
    }
    p.setPen(QPen(track.darker(125), 1));
    p.setBrush(track);
    p.drawRoundedRect(pill, 11.5, 11.5);
    const bool on = look == SwitchLook::On;
    // The knob, 18 wide, covers 3 to 21 when off and 38 to 56 when on.
    const QRectF knobRect(on ? 38 : 3, 3, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    p.drawEllipse(knobRect);
    p.setPen(text);
    // The word takes the side the knob leaves free: 4 to 38 when on, 22 to 58 when off. The two
    // choices must change together, or the knob would cover the text.
    const QRectF label = on ? QRectF(4, 0, 34, 24) : QRectF(22, 0, 36, 24);
    drawFittedText(p, label, Qt::AlignCenter, on ? imageText("ON") : imageText("OFF"), 10, true);
    return image;
}

// Each size is written here and again in the draw function's canvas; change both together, or the
// listed size no longer matches the image.
std::vector<KWDrawnImage> drawnImages()
{
    std::vector<KWDrawnImage> all;
    const QSize toolbar(64, 64);
    const std::pair<const char *, Glyph> toolbarGlyphs[] = {
        {"load_video_clip", filmGlyph},
        {"load_photo_folder", photoFolderGlyph},
        {"you_tube_download", cloudDownloadGlyph},
        {"camera", cameraGlyph},
        {"record_desktop", recordDesktopGlyph},
        {"setting", gearGlyph},
        {"main_contact", envelopeGlyph},
        {"yt_clear_all", trashGlyph},
        {"dvd_load", dvdGlyph},
    };
    for (const auto &[name, glyph] : toolbarGlyphs) {
        const QString base = QLatin1String(name);
        // The name is built from the base and a suffix, as in "camera_nor.png". The lambda
        // captures the glyph by value because the local table is gone once this function returns.
        all.push_back({base + QStringLiteral("_nor.png"), toolbar,
                       [glyph] { return toolbarImage(glyph, Look::Normal); }});
        all.push_back({base + QStringLiteral("_on.png"), toolbar,
                       [glyph] { return toolbarImage(glyph, Look::Hover); }});
    }
    all.push_back({QStringLiteral("right_run_nor.png"), {96, 40}, [] { return startImage(Look::Normal); }});
    all.push_back({QStringLiteral("right_run_on.png"), {96, 40}, [] { return startImage(Look::Hover); }});
    const std::pair<const char *, Glyph> smallGlyphs[] = {
        {"right_snapshot", snapshotGlyph},
        {"right_open_video", openFolderGlyph},
    };
    for (const auto &[name, glyph] : smallGlyphs) {
        const QString base = QLatin1String(name);
        all.push_back({base + QStringLiteral("_nor.png"), {32, 32},
                       [glyph] { return smallImage(glyph, Look::Normal); }});
        all.push_back({base + QStringLiteral("_on.png"), {32, 32},
                       [glyph] { return smallImage(glyph, Look::Hover); }});
    }
    // The menu pictures have a single look, so their functions need no arguments and are stored
    // directly.
    all.push_back({QStringLiteral("dvd_disc_nor.png"), {16, 16}, menuDiscImage});
    all.push_back({QStringLiteral("dvd_path_nor.png"), {16, 16}, menuFolderImage});
    all.push_back({QStringLiteral("iso_nor.png"), {16, 16}, menuISOImage});
    const std::pair<const char *, PreviewGlyph> previews[] = {
        {"right_playback", PreviewGlyph::Play},
        {"right_stop", PreviewGlyph::Stop},
        {"right_pause", PreviewGlyph::Pause},
        {"right_continue", PreviewGlyph::Continue},
    };
    for (const auto &[name, glyph] : previews) {
        const QString base = QLatin1String(name);
        // A plain local copy for the lambdas to capture; it also outlives the local table.
        const PreviewGlyph g = glyph;
        all.push_back({base + QStringLiteral(".png"), {32, 32}, [g] { return previewImage(g, false); }});
        all.push_back({base + QStringLiteral("_down.png"), {32, 32}, [g] { return previewImage(g, true); }});
    }
    all.push_back({QStringLiteral("our_company.png"), {320, 180}, companyImage});
    all.push_back({QStringLiteral("forceground_video.png"), {306, 203}, addVideosPromptImage});
    all.push_back({QStringLiteral("ZelkEmblem.png"), {132, 80}, placeholderEmblemImage});
    all.push_back({QStringLiteral("ZQSwitchOFF.png"), {60, 24}, [] { return switchImage(SwitchLook::Off); }});
    all.push_back({QStringLiteral("ZQSwitchON.png"), {60, 24}, [] { return switchImage(SwitchLook::On); }});
    all.push_back({QStringLiteral("ZQSwitchDisabled.png"), {60, 24},
                   [] { return switchImage(SwitchLook::Disabled); }});
    return all;
}

KWDrawnImageSet &imageSet()
{
    // Built on the first call and shared from then on; C++ guarantees that threads arriving
    // together still build it once. The set receives the function, not a finished table.
    static KWDrawnImageSet set(drawnImages);
    return set;
}

} // namespace

void KWRegisterControlImages()
{
    imageSet().registerAll();
}

const std::vector<KWControlImageInfo> &KWControlImageList()
{
    return imageSet().list();
}

// The same colour rims the plus badges and cuts the gap around the download arrow, so on another
// background these edges would show as dark lines.
QColor KWControlWindowColor()
{
    return kWindow;
}
