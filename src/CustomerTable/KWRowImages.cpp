/*
 * Paints the task-list row images with QPainter and publishes them by file-like names. Small
 * drawing functions each return one finished image for a given look. A single table pairs every
 * name with a size and a function that draws it, and one static set is built on that table.
 * Registration goes through this set, and a lookup by name registers first and then asks the
 * shared image store. To add an image, write or reuse a drawing function and add its table entry.
 */
#include "CustomerTable/KWRowImages.h"

#include "convertAndProfile/ProfilePanel/KWProfileIcons.h"
#include "platform/KWImageStore.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <functional>

namespace {

// Ink for glyphs at rest; the darker hover ink also serves as text and outline colour. The accent
// marks pressed arrows, checked boxes and filled pills, and the orange is kept for the active edit
// button.
const QColor kInk(70, 76, 88);
const QColor kInkHover(30, 34, 42);
const QColor kAccent(66, 124, 222);
const QColor kActive(226, 128, 32);

QString imageText(const char *text)
{
    // The context must equal the one given to QT_TRANSLATE_NOOP in the table below. Without a
    // matching translation Qt returns the source text, so the button still gets its English label.
    return QCoreApplication::translate("KWRowImages", text);
}

// ---- Backgrounds ----

enum class RowLook { SelectedHover, SelectedAway, NormalHover, NormalAway };

// Paints a vertical gradient for one of four looks, chosen by selection and hover. The optional
// line marks the boundary between stacked rows.
QImage rowBackground(RowLook look, bool line)
{
    QImage image = KWDrawingCanvas(120, 40);
    QPainter p(&image);
    QColor top, bottom;
    switch (look) {
    case RowLook::SelectedHover: top = QColor(196, 216, 250); bottom = QColor(172, 198, 244); break;
    case RowLook::SelectedAway: top = QColor(208, 224, 250); bottom = QColor(186, 208, 246); break;
    case RowLook::NormalHover: top = QColor(250, 251, 253); bottom = QColor(232, 236, 244); break;
    case RowLook::NormalAway: top = QColor(242, 243, 246); bottom = QColor(228, 230, 235); break;
    }
    QLinearGradient fill(0, 0, 0, 40);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(image.rect(), fill);
    if (line) {
        // The grey separator takes the last pixel row, 39, and a translucent white highlight takes
        // row 0. Both go on after the gradient, which would otherwise cover them.
        p.fillRect(QRect(0, 39, 120, 1), QColor(170, 174, 184));
        p.fillRect(QRect(0, 0, 120, 1), QColor(255, 255, 255, 160));
    }
    return image;
}

QImage titleBackground(int kind)
{
    QImage image = KWDrawingCanvas(120, 26);
    QPainter p(&image);
    // The kind indexes this array directly, so it must be 0, 1 or 2; the table passes just these.
    // A new kind needs a colour here first.
    const QColor colours[] = {QColor(236, 238, 242), QColor(196, 216, 250), QColor(246, 240, 214)};
    p.fillRect(image.rect(), colours[kind]);
    p.fillRect(QRect(0, 25, 120, 1), QColor(210, 212, 218));
    return image;
}

// ---- Profile column ----

QImage profileFrame(int width, int state)
{
    QImage image = KWDrawingCanvas(width, 58);
    QPainter p(&image);
    KWPrepareDrawing(p);
    // States 2 and 3 have their own tints and any other value, such as state 1, gets the
    // translucent white. The fills are partly transparent, so the row background shows through.
    const QColor fill = state == 2 ? QColor(120, 150, 210, 150) : state == 3 ? QColor(210, 220, 240, 120)
                                                                             : QColor(255, 255, 255, 110);
    p.setPen(QPen(QColor(120, 130, 150, 160), 1));
    p.setBrush(fill);
    // The half-pixel offset centres the one-pixel pen on whole pixels and keeps the border inside
    // the canvas: at width 58 the outline runs from 0.5 to 57.5.
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 57), 6, 6);
    return image;
}

QImage gear(bool on)
{
    QImage image = KWDrawingCanvas(20, 20);
    QPainter p(&image);
    KWPrepareDrawing(p);
    const QColor ink = on ? kInkHover : kInk;
    // Moving the origin to the middle of the 20 by 20 canvas lets the teeth be rotated about the
    // gear's centre.
    p.translate(10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < 8; ++i) {
        // Save and restore keep each rotation separate. Without them the angles would add up, and
        // the teeth would no longer stand at 0, 45, 90 and so on to 315 degrees.
        p.save();
        p.rotate(i * 45);
        // A tooth spans radius 5 to 9 and the body drawn next has radius 6.2, so the two overlap
        // without a gap and 2.8 units stick out.
        p.drawRect(QRectF(-1.6, -9, 3.2, 4));
        p.restore();
    }
    p.drawEllipse(QPointF(0, 0), 6.2, 6.2);
    // Clear mode erases to transparency whatever the brush colour is, which cuts a real hole
    // through which the row shows. It has to come after the body, and anything drawn later with
    // this painter would erase too.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QPointF(0, 0), 2.6, 2.6);
    return image;
}

QImage defaultProfileIcon()
{
    QImage image = KWDrawingCanvas(32, 32);
    QPainter p(&image);
    KWPrepareDrawing(p);
    p.setPen(KWInkPen(kInkHover, 2));
    p.setBrush(QColor(255, 255, 255, 200));
    // An outlined, mostly opaque screen shape; the accent triangle goes on top and therefore has
    // to be drawn second.
    p.drawRoundedRect(QRectF(4, 7, 24, 18), 3, 3);
    QPainterPath play;
    play.moveTo(13, 11);
    play.lineTo(21, 16);
    play.lineTo(13, 21);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(play);
    return image;
}

// ---- Small glyphs ----

QImage playIcon()
{
    QImage image = KWDrawingCanvas(32, 32);
    QPainter p(&image);
    KWPrepareDrawing(p);
    p.setPen(QPen(QColor(255, 255, 255, 230), 2));
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    QPainterPath play;
    // The corners average to (16, 16), the centre of the disc: x is (12.5 + 23 + 12.5) / 3 = 16.
    // Centring the bounding box instead would make the triangle look shifted to the left.
    play.moveTo(12.5, 9);
    play.lineTo(23, 16);
    play.lineTo(12.5, 23);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(play);
    return image;
}

// Kind 0 is video, 1 is audio, and any other value falls through to the subtitle box.
QImage trackIcon(int kind)
{
    QImage image = KWDrawingCanvas(16, 16);
    QPainter p(&image);
    KWPrepareDrawing(p);
    p.setPen(KWInkPen(kInk, 1.4));
    p.setBrush(Qt::NoBrush);
    if (kind == 0) {           // video: a film frame
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
        // The pen is dropped so that the small triangle keeps its exact size; the 1.4 wide outline
        // pen would thicken it.
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        QPainterPath play;
        play.moveTo(6.5, 5.5);
        play.lineTo(10.5, 8);
        play.lineTo(6.5, 10.5);
        play.closeSubpath();
        p.drawPath(play);
    } else if (kind == 1) {    // audio: a note
        p.drawLine(QPointF(6, 12), QPointF(6, 3));
        p.drawLine(QPointF(6, 3), QPointF(13, 2));
        p.drawLine(QPointF(13, 2), QPointF(13, 11));
        // The brush is set just before the note heads so they come out solid. Each head's right
        // edge reaches slightly past its stem, for example 4.3 + 2 = 6.3 against a stem at 6, so
        // they join.
        p.setBrush(kInk);
        p.drawEllipse(QPointF(4.3, 12.3), 2, 1.6);
        p.drawEllipse(QPointF(11.3, 11.3), 2, 1.6);
    } else {                   // subtitle: a caption box
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
        p.drawLine(QPointF(4, 10.5), QPointF(9, 10.5));
    }
    return image;
}

QImage arrowButton(bool up, bool pressed)
{
    QImage image = KWDrawingCanvas(14, 12);
    QPainter p(&image);
    KWPrepareDrawing(p);
    QPainterPath arrow;
    // The two arrows mirror each other in the 12 high canvas: each y becomes 12 - y, so the tip at
    // 1.5 goes to 10.5 and the base at 10 goes to 2. Change both together to keep the pair
    // matched.
    if (up) {
        arrow.moveTo(7, 1.5);
        arrow.lineTo(12.5, 10);
        arrow.lineTo(1.5, 10);
    } else {
        arrow.moveTo(7, 10.5);
        arrow.lineTo(12.5, 2);
        arrow.lineTo(1.5, 2);
    }
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? kAccent : kInk);
    p.drawPath(arrow);
    return image;
}

QImage removeButton(bool pressed)
{
    QImage image = KWDrawingCanvas(15, 19);
    QPainter p(&image);
    KWPrepareDrawing(p);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed ? QColor(170, 40, 40) : QColor(206, 72, 72));
    // The disc's centre is (7.5, 9.5), in the middle of the 15 by 19 canvas, and both strokes of
    // the cross pass through that point.
    p.drawEllipse(QRectF(0.5, 2.5, 14, 14));
    p.setPen(KWInkPen(Qt::white, 1.8));
    p.drawLine(QPointF(4.5, 6.5), QPointF(10.5, 12.5));
    p.drawLine(QPointF(10.5, 6.5), QPointF(4.5, 12.5));
    return image;
}

enum class PillLook { Normal, Hover, Pressed };

// Draws a text button of any size. At rest it is translucent white with dark text; hover fills it
// with the accent and pressed with a darker accent, both with white text.
QImage pill(int width, int height, const QString &text, PillLook look, const QColor &accent)
{
    QImage image = KWDrawingCanvas(width, height);
    QPainter p(&image);
    KWPrepareDrawing(p);
    QColor fill = look == PillLook::Pressed ? accent.darker(120) : look == PillLook::Hover ? accent
                                                                                          : QColor(255, 255, 255, 150);
    p.setPen(QPen(look == PillLook::Normal ? QColor(150, 156, 168) : accent.darker(130), 1));
    p.setBrush(fill);
    // The radius is one less than half the height, 9 for a 20 high pill, which gives almost
    // half-round ends.
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), height / 2.0 - 1, height / 2.0 - 1);
    p.setPen(look == PillLook::Normal ? kInkHover : QColor(Qt::white));
    QFont font = KWDrawingFont(11, true);
    // Shrinks the font one pixel at a time until the text leaves 4 units free on each side, so a
    // 53 wide button offers 45 for its label. This makes room for longer translations. It stops at
    // 7 to stay readable, even if the text is still wider.
    while (font.pixelSize() > 7 && QFontMetricsF(font).horizontalAdvance(text) > width - 8)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.drawText(QRectF(0, 0, width, height), Qt::AlignCenter, text);
    return image;
}

// Both arrows lie around the middle of the same 34 by 60 canvas, so the symbol stays in place when
// a group is folded or opened.
QImage expandButton(bool open)
{
    QImage image = KWDrawingCanvas(34, 60);
    QPainter p(&image);
    KWPrepareDrawing(p);
    QPainterPath arrow;
    if (open) {   // pointing down: the children are shown
        arrow.moveTo(9, 25);
        arrow.lineTo(25, 25);
        arrow.lineTo(17, 36);
    } else {      // pointing right: folded
        arrow.moveTo(12, 22);
        arrow.lineTo(23, 30);
        arrow.lineTo(12, 38);
    }
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(arrow);
    return image;
}

QImage checkBox(bool checked)
{
    QImage image = KWDrawingCanvas(16, 16);
    QPainter p(&image);
    KWPrepareDrawing(p);
    p.setPen(QPen(QColor(120, 126, 138), 1));
    p.setBrush(checked ? kAccent : QColor(Qt::white));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
    if (checked) {
        // The tick is two strokes that meet at (7, 11); the pen is changed only after the box
        // outline is done.
        p.setPen(KWInkPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 8.5), QPointF(7, 11));
        p.drawLine(QPointF(7, 11), QPointF(11.5, 5));
    }
    return image;
}

// Builds the table of names, sizes and drawing functions; nothing is painted here. The size
// repeats the canvas size used by the drawing function, so the two must be changed together.
// Labels are translated inside the lambdas, that is when an image is drawn and not when the table
// is built.
std::vector<KWDrawnImage> drawnImages()
{
    std::vector<KWDrawnImage> all;
    const std::pair<const char *, RowLook> looks[] = {{"cell_hi_h", RowLook::SelectedHover},
                                                      {"cell_hi_d", RowLook::SelectedAway},
                                                      {"cell_nor_h", RowLook::NormalHover},
                                                      {"cell_nor_d", RowLook::NormalAway}};
    for (const auto &[name, look] : looks) {
        // A structured binding can't be captured by a lambda in C++17, hence the plain copy. It is
        // captured by value because the lambda outlives the loop.
        const RowLook l = look;
        // Each look gives two entries, such as "cell_hi_h.png" with the separator and
        // "cell_hi_h_noline.png" without it.
        all.push_back({QLatin1String(name) + QStringLiteral(".png"), {120, 40}, [l] { return rowBackground(l, true); }});
        all.push_back({QLatin1String(name) + QStringLiteral("_noline.png"), {120, 40},
                       [l] { return rowBackground(l, false); }});
    }
    all.push_back({QStringLiteral("title_cell_background_nor.png"), {120, 26}, [] { return titleBackground(0); }});
    all.push_back({QStringLiteral("title_cell_background_on.png"), {120, 26}, [] { return titleBackground(1); }});
    all.push_back({QStringLiteral("title_cell_sp_background.png"), {120, 26}, [] { return titleBackground(2); }});
    // States count from 1 in the names. The left and right frames differ only in width, 58 against
    // 35, and share the drawing function.
    for (int state = 1; state <= 3; ++state) {
        all.push_back({QStringLiteral("left_frame_state%1.png").arg(state), {58, 58},
                       [state] { return profileFrame(58, state); }});
        all.push_back({QStringLiteral("right_frame_state%1.png").arg(state), {35, 58},
                       [state] { return profileFrame(35, state); }});
    }
    all.push_back({QStringLiteral("setting_icon_nor.png"), {20, 20}, [] { return gear(false); }});
    all.push_back({QStringLiteral("setting_icon_on.png"), {20, 20}, [] { return gear(true); }});
    all.push_back({QStringLiteral("icon_default_on.png"), {32, 32}, defaultProfileIcon});
    all.push_back({QStringLiteral("playIcon.png"), {32, 32}, playIcon});
    all.push_back({QStringLiteral("video_icon.png"), {16, 16}, [] { return trackIcon(0); }});
    all.push_back({QStringLiteral("audio_icon.png"), {16, 16}, [] { return trackIcon(1); }});
    all.push_back({QStringLiteral("subtitle_icon.png"), {16, 16}, [] { return trackIcon(2); }});
    all.push_back({QStringLiteral("cell_move_up.png"), {14, 12}, [] { return arrowButton(true, false); }});
    all.push_back({QStringLiteral("cell_move_up_down.png"), {14, 12}, [] { return arrowButton(true, true); }});
    all.push_back({QStringLiteral("cell_move_down.png"), {14, 12}, [] { return arrowButton(false, false); }});
    all.push_back({QStringLiteral("cell_move_down_down.png"), {14, 12}, [] { return arrowButton(false, true); }});
    all.push_back({QStringLiteral("cell_remove.png"), {15, 19}, [] { return removeButton(false); }});
    all.push_back({QStringLiteral("cell_remove_down.png"), {15, 19}, [] { return removeButton(true); }});
    // QT_TRANSLATE_NOOP only marks the text for extraction and leaves the literal as it is;
    // imageText does the translation later.
    const std::pair<const char *, const char *> toolbar[] = {
        {"toolbar_info", QT_TRANSLATE_NOOP("KWRowImages", "Info")},
        {"toolbar_edit", QT_TRANSLATE_NOOP("KWRowImages", "Edit")},
        {"toolbar_rename", QT_TRANSLATE_NOOP("KWRowImages", "Rename")}};
    for (const auto &[name, text] : toolbar) {
        // Capturing the bare pointer is enough, since it refers to a string literal that lives as
        // long as the program.
        const char *label = text;
        const QString base = QLatin1String(name);
        all.push_back({base + QStringLiteral("_nor.png"), {70, 20},
                       [label] { return pill(70, 20, imageText(label), PillLook::Normal, kAccent); }});
        all.push_back({base + QStringLiteral("_on.png"), {70, 20},
                       [label] { return pill(70, 20, imageText(label), PillLook::Hover, kAccent); }});
        all.push_back({base + QStringLiteral("_down.png"), {70, 20},
                       [label] { return pill(70, 20, imageText(label), PillLook::Pressed, kAccent); }});
    }
    // "expand.png" is the open look with the arrow down, and "pick.png" the folded one with the
    // arrow to the right.
    all.push_back({QStringLiteral("expand.png"), {34, 60}, [] { return expandButton(true); }});
    all.push_back({QStringLiteral("pick.png"), {34, 60}, [] { return expandButton(false); }});
    all.push_back({QStringLiteral("set_tag_on.png"), {69, 16},
                   [] { return pill(69, 16, imageText("Set Tag"), PillLook::Normal, kAccent); }});
    all.push_back({QStringLiteral("set_tag_down.png"), {69, 16},
                   [] { return pill(69, 16, imageText("Set Tag"), PillLook::Pressed, kAccent); }});
    all.push_back({QStringLiteral("title_cell_uncheck.png"), {16, 16}, [] { return checkBox(false); }});
    all.push_back({QStringLiteral("title_cell_check.png"), {16, 16}, [] { return checkBox(true); }});
    const std::pair<const char *, PillLook> editLooks[] = {
        {"nor", PillLook::Normal}, {"on", PillLook::Hover}, {"down", PillLook::Pressed}};
    for (const auto &[suffix, look] : editLooks) {
        const PillLook l = look;
        // The names are spelled with three l's, and a lookup has to use the same spelling.
        all.push_back({QStringLiteral("title_celll_edit_inactive_%1.png").arg(QLatin1String(suffix)), {53, 20},
                       [l] { return pill(53, 20, imageText("Edit"), l, kAccent); }});
        // The active look: the title carries edits; an orange fill even at rest.
        all.push_back({QStringLiteral("title_celll_edit_active_%1.png").arg(QLatin1String(suffix)), {53, 20},
                       [l] { return pill(53, 20, imageText("Edit"), l == PillLook::Normal ? PillLook::Hover : l,
                                         kActive); }});
    }
    return all;
}

KWDrawnImageSet &imageSet()
{
    // Built on the first call, and C++ guarantees that this happens once even when several threads
    // arrive together. Registration and the list both use this one object, so they share one
    // table.
    static KWDrawnImageSet set(drawnImages);
    return set;
}

} // namespace

void KWRegisterRowImages()
{
    // The profile column shows the catalogue's icons ("<iconID>_nor.png", "icon_default_nor.png").
    KWRegisterProfileIcons();
    imageSet().registerAll();
}

QImage KWRowImage(const QString &name)
{
    // Registering on every lookup means callers need no set-up call before asking for an image.
    KWRegisterRowImages();
    return KWImageStore::shared().imageNamed(name);
}

const std::vector<KWRowImageInfo> &KWRowImageList()
{
    return imageSet().list();
}
