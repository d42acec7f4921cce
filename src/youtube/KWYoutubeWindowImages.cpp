/*
 * Draws the window's pictures with QPainter and offers them by name. One table, built on first
 * use, ties each name to a size and a drawing function. Registration hands the names and functions
 * to the image store, while the size list copies the names and sizes, so both follow the order of
 * the table. The drawing functions keep no state: each paints a fresh transparent canvas with the
 * colours below. A size stands both in the table and in the drawing function, so the two must be
 * changed together.
 */
#include "youtube/KWYoutubeWindowImages.h"

#include "CustomerTable/KWControlImages.h"
#include "CustomerTable/KWRowImages.h"
#include "platform/KWImageStore.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <functional>
#include <mutex>

namespace {

// Glyph colours of the window buttons, at rest and under the pointer.
const QColor kInk(200, 204, 212);
const QColor kInkHover(255, 255, 255);
const QColor kAccent(116, 170, 255);
const QColor kAccentDeep(66, 124, 222);
const QColor kRowInk(92, 98, 112);     // glyphs on the light rows
const QColor kRowInkDown(40, 44, 54);
const QColor kRowInkDisabled(184, 188, 196);

// The fill is needed because QImage leaves the pixels of a new image uninitialised, and the areas
// the glyphs do not cover must stay transparent.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// Round caps and joins let strokes drawn as separate lines meet without a notch. A cap reaches
// half the pen width past its end point, so a glyph is slightly larger than its coordinates.
QPen inkPen(const QColor &color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

enum class Look { Normal, Down, Disabled };

QColor rowInk(Look look)
{
    return look == Look::Down ? kRowInkDown : look == Look::Disabled ? kRowInkDisabled : kRowInk;
}

// ---- Row buttons (29 x 29) ----

QImage roundRowButton(Look look, const std::function<void(QPainter &, const QColor &)> &glyph)
{
    QImage image = canvas(29, 29);
    QPainter p(&image);
    prepare(p);
    const QColor ink = rowInk(look);
    p.setPen(QPen(ink, 1.4));
    p.setBrush(look == Look::Down ? QColor(0, 0, 0, 30) : QColor(255, 255, 255, 120));
    // The circle runs from 2.5 to 26.5, centred at 14.5 on the 29 pixel canvas; half of the 1.4
    // pen adds 0.7 outside, which still fits.
    p.drawEllipse(QRectF(2.5, 2.5, 24, 24));
    // The glyph comes last so that it lies over the disc, and it sets its own pen and brush
    // because those of the circle are still active.
    glyph(p, ink);
    return image;
}

// A triangle from x 9 to 16 and a bar from 17 to 19.6, both from y 9 to 20 and so centred on the
// circle's 14.5.
void skipGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath path;
    path.moveTo(9, 9);
    path.lineTo(16, 14.5);
    path.lineTo(9, 20);
    path.closeSubpath();
    p.drawPath(path);
    p.drawRect(QRectF(17, 9, 2.6, 11));
}

void removeGlyph(QPainter &p, const QColor &ink)
{
    p.setPen(inkPen(ink, 2.2));
    p.drawLine(QPointF(10, 10), QPointF(19, 19));
    p.drawLine(QPointF(19, 10), QPointF(10, 19));
}

QImage convertButton(bool down)
{
    QImage image = canvas(72, 18);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(down ? kAccentDeep : kAccent, 1));
    p.setBrush(down ? kAccentDeep : kAccent);
    // The half pixel inset puts the one pixel outline on whole pixels, 0 to 1 and 71 to 72, which
    // keeps the straight edges sharp. The radius is half of the height 17, so the ends are
    // semicircles.
    p.drawRoundedRect(QRectF(0.5, 0.5, 71, 17), 8.5, 8.5);
    return image;
}

QImage infoIcon()
{
    QImage image = canvas(11, 13);
    QPainter p(&image);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kRowInk);
    p.drawEllipse(QRectF(0, 1, 11, 11));
    // The white bar and dot are painted over the disc, so they must follow it; both are centred on
    // its middle, x 5.5.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.7, 5.5, 1.6, 4.5));
    p.drawEllipse(QRectF(4.6, 2.8, 1.8, 1.8));
    return image;
}

QImage downloadIcon()
{
    QImage image = canvas(11, 13);
    QPainter p(&image);
    prepare(p);
    p.setPen(inkPen(kRowInk, 1.6));
    p.drawLine(QPointF(5.5, 1), QPointF(5.5, 8));
    p.drawLine(QPointF(2.5, 5.5), QPointF(5.5, 8.5));
    p.drawLine(QPointF(8.5, 5.5), QPointF(5.5, 8.5));
    p.drawLine(QPointF(1, 11.5), QPointF(10, 11.5));
    return image;
}

// ---- Progress bar parts (14 high) ----

QImage progressBackground(int part)
{
    // The canvas cuts each shape to 7 pixels. The left cap's bar spans 0.5 to 20.5 and its corner
    // arc ends at x 7, exactly at the cut; the right cap's bar spans -13.5 to 6.5 and its arc
    // begins at x 0. The middle's rectangle spans -2 to 10, so its side lines fall outside and
    // only the top and bottom edges show. A change of width or radius must keep these meeting
    // points.
    const int width = 7;
    QImage image = canvas(width, 14);
    QPainter p(&image);
    prepare(p);
    QLinearGradient fill(0, 0, 0, 14);
    fill.setColorAt(0, QColor(176, 180, 190));
    fill.setColorAt(1, QColor(214, 218, 226));
    p.setPen(QPen(QColor(150, 154, 164), 1));
    p.setBrush(fill);
    // The caps are halves of one rounded bar; the middle is a plain slice of it.
    if (part == 0)
        p.drawRoundedRect(QRectF(0.5, 0.5, 20, 13), 6.5, 6.5);
    else if (part == 2)
        p.drawRoundedRect(QRectF(-13.5, 0.5, 20, 13), 6.5, 6.5);
    else
        p.drawRect(QRectF(-2, 0.5, 12, 13));
    return image;
}

QImage progressForeground()
{
    QImage image = canvas(20, 12);
    QPainter p(&image);
    prepare(p);
    QLinearGradient fill(0, 0, 0, 12);
    fill.setColorAt(0, kAccent);
    fill.setColorAt(1, kAccentDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A radius of half the height makes both ends round and leaves a straight stretch from x 6 to
    // 14.
    p.drawRoundedRect(QRectF(0, 0, 20, 12), 6, 6);
    return image;
}

// ---- Window buttons (40 x 40 on the dark window) ----

enum class Glyph { Add, ClearFinished, ClearAll, Options, Folder, Browse, Update, Home, Site, Snapshot };

// Coordinates are those of the 40 x 40 button. The glyphs start as outlines with an empty brush; a
// case that needs a filled part sets the brush itself.
void drawGlyph(QPainter &p, Glyph glyph, const QColor &ink)
{
    p.setPen(inkPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Add:
        p.drawEllipse(QRectF(9, 9, 22, 22));
        p.drawLine(QPointF(20, 14), QPointF(20, 26));
        p.drawLine(QPointF(14, 20), QPointF(26, 20));
        break;
    case Glyph::ClearFinished:
        p.drawRoundedRect(QRectF(11, 12, 18, 18), 3, 3);
        p.drawLine(QPointF(15, 21), QPointF(19, 25));
        p.drawLine(QPointF(19, 25), QPointF(26, 16));
        break;
    case Glyph::ClearAll:
        p.drawLine(QPointF(11, 14), QPointF(29, 14));
        p.drawLine(QPointF(17, 14), QPointF(17, 11));
        p.drawLine(QPointF(17, 11), QPointF(23, 11));
        p.drawLine(QPointF(23, 11), QPointF(23, 14));
        p.drawRoundedRect(QRectF(13, 14, 14, 16), 2, 2);
        p.drawLine(QPointF(18, 18), QPointF(18, 26));
        p.drawLine(QPointF(22, 18), QPointF(22, 26));
        break;
    case Glyph::Options:
        // Three sliders at y 13, 20 and 27, with the knob at x 15, 24 and 15. The brush is filled
        // for the knob alone.
        for (int i = 0; i < 3; ++i) {
            const double y = 13 + i * 7;
            p.drawLine(QPointF(10, y), QPointF(30, y));
            p.setBrush(ink);
            p.drawEllipse(QPointF(i == 1 ? 24 : 15, y), 2.5, 2.5);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case Glyph::Folder:
    // Both glyphs share the folder outline; Browse adds three dots at x 15, 20 and 25, Folder an
    // arrow pointing down.
    case Glyph::Browse: {
        QPainterPath folder;
        folder.moveTo(9, 14);
        folder.lineTo(16, 14);
        folder.lineTo(18, 16);
        folder.lineTo(31, 16);
        folder.lineTo(31, 28);
        folder.lineTo(9, 28);
        folder.closeSubpath();
        p.drawPath(folder);
        if (glyph == Glyph::Browse) {
            p.setBrush(ink);
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(15 + i * 5, 22), 1.3, 1.3);
        } else {
            p.drawLine(QPointF(20, 19), QPointF(20, 25));
            p.drawLine(QPointF(17, 22), QPointF(20, 25));
            p.drawLine(QPointF(23, 22), QPointF(20, 25));
        }
        break;
    }
    case Glyph::Update:
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 30 degrees and ends at 310, leaving a gap of 80 on the right; the
        // arrow head sits at the starting end, near (28.7, 15).
        p.drawArc(QRectF(10, 10, 20, 20), 30 * 16, 280 * 16);
        p.drawLine(QPointF(27, 8), QPointF(28.5, 14));
        p.drawLine(QPointF(28.5, 14), QPointF(22.5, 14.5));
        break;
    case Glyph::Home: {
        QPainterPath house;
        house.moveTo(10, 20);
        house.lineTo(20, 11);
        house.lineTo(30, 20);
        // The roof path stays open, so no line is drawn between the eaves across the walls.
        p.drawPath(house);
        p.drawRect(QRectF(13.5, 19, 13, 10));
        p.drawRect(QRectF(18.5, 23, 3, 6));
        break;
    }
    case Glyph::Site:
        p.drawEllipse(QRectF(10, 10, 20, 20));
        p.drawEllipse(QRectF(15.5, 10, 9, 20));
        p.drawLine(QPointF(10, 20), QPointF(30, 20));
        break;
    case Glyph::Snapshot:
        p.drawRoundedRect(QRectF(9, 14, 22, 15), 3, 3);
        // The small box spans y 11 to 14 and so rests on the body's top edge; the lens is centred
        // on the body at y 21.5.
        p.drawRect(QRectF(16, 11, 8, 3));
        p.drawEllipse(QPointF(20, 21.5), 4.5, 4.5);
        break;
    }
}

QImage windowButton(Glyph glyph, bool hover)
{
    QImage image = canvas(40, 40);
    QPainter p(&image);
    prepare(p);
    // The faint white plate goes under the glyph, so it has to be painted first.
    if (hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawRoundedRect(QRectF(1, 1, 38, 38), 8, 8);
    }
    drawGlyph(p, glyph, hover ? kInkHover : kInk);
    return image;
}

// The big button under the list ("Download Now" / "Stop All"); its title is drawn by the button.
QImage downloadNowButton(bool hover)
{
    QImage image = canvas(140, 32);
    QPainter p(&image);
    prepare(p);
    QLinearGradient fill(0, 0, 0, 32);
    // Hovering lightens the top of the gradient only; the bottom colour and the outline stay the
    // same.
    fill.setColorAt(0, hover ? QColor(140, 188, 255) : kAccent);
    fill.setColorAt(1, kAccentDeep);
    p.setPen(QPen(QColor(40, 80, 160), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 139, 31), 7, 7);
    return image;
}

QImage alertIcon()
{
    QImage image = canvas(64, 64);
    QPainter p(&image);
    prepare(p);
    QLinearGradient fill(0, 0, 0, 64);
    fill.setColorAt(0, kAccent);
    fill.setColorAt(1, kAccentDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    p.setPen(inkPen(Qt::white, 5));
    p.drawLine(QPointF(32, 14), QPointF(32, 40));
    p.drawLine(QPointF(21, 30), QPointF(32, 41));
    p.drawLine(QPointF(43, 30), QPointF(32, 41));
    p.drawLine(QPointF(18, 50), QPointF(46, 50));
    return image;
}

// The painter is what gets registered; the size is reported in the list and does not scale or
// check the drawing.
struct Entry {
    QString name;
    QSize size;
    KWImageStore::Painter painter;
};

// A function-local static is initialised once even when several threads arrive together, and the
// returned reference stays valid afterwards.
const std::vector<Entry> &entries()
{
    static const std::vector<Entry> list = [] {
        std::vector<Entry> all;
        const std::pair<const char *, Look> looks[] = {{"nor", Look::Normal}, {"down", Look::Down}, {"dis", Look::Disabled}};
        for (const auto &[suffix, look] : looks) {
            // The lambda needs a plain variable because C++17 cannot capture a structured binding.
            // It is captured by value since the lambda outlives this loop and the array.
            const Look l = look;
            all.push_back({QStringLiteral("yt_skip_%1.png").arg(QLatin1String(suffix)), {29, 29},
                           [l] { return roundRowButton(l, skipGlyph); }});
            all.push_back({QStringLiteral("yt_remove_%1.png").arg(QLatin1String(suffix)), {29, 29},
                           [l] { return roundRowButton(l, removeGlyph); }});
        }
        all.push_back({QStringLiteral("yt_convert_nor.png"), {72, 18}, [] { return convertButton(false); }});
        all.push_back({QStringLiteral("yt_convert_down.png"), {72, 18}, [] { return convertButton(true); }});
        all.push_back({QStringLiteral("yt_infoicon.png"), {11, 13}, infoIcon});
        all.push_back({QStringLiteral("yt_downloadicon.png"), {11, 13}, downloadIcon});
        // The names count from 1 and the argument from 0: Part1 is the left cap, Part2 the middle,
        // Part3 the right cap.
        all.push_back({QStringLiteral("ZQPBbackgroundPart1.png"), {7, 14}, [] { return progressBackground(0); }});
        all.push_back({QStringLiteral("ZQPBbackgroundPart2.png"), {7, 14}, [] { return progressBackground(1); }});
        all.push_back({QStringLiteral("ZQPBbackgroundPart3.png"), {7, 14}, [] { return progressBackground(2); }});
        all.push_back({QStringLiteral("ZQPBforceground.png"), {20, 12}, progressForeground});
        const std::pair<const char *, Glyph> buttons[] = {
            {"yt_add_new", Glyph::Add},        {"yt_clear_finished", Glyph::ClearFinished},
            {"yt_clear_all_jobs", Glyph::ClearAll}, {"yt_option", Glyph::Options},
            {"yt_open_folder", Glyph::Folder}, {"yt_browse_folder", Glyph::Browse},
            {"yt_update", Glyph::Update},      {"yt_home_page", Glyph::Home},
            {"yt_open_site", Glyph::Site},     {"yt_snapshot", Glyph::Snapshot},
        };
        // Each row yields two names, for example yt_add_new_nor.png at rest and yt_add_new_on.png
        // for the hover look.
        for (const auto &[name, glyph] : buttons) {
            const Glyph g = glyph;
            const QString base = QLatin1String(name);
            all.push_back({base + QStringLiteral("_nor.png"), {40, 40}, [g] { return windowButton(g, false); }});
            all.push_back({base + QStringLiteral("_on.png"), {40, 40}, [g] { return windowButton(g, true); }});
        }
        all.push_back({QStringLiteral("yt_download_now_nor.png"), {140, 32}, [] { return downloadNowButton(false); }});
        all.push_back({QStringLiteral("yt_download_now_on.png"), {140, 32}, [] { return downloadNowButton(true); }});
        all.push_back({QStringLiteral("youtubedownloaderIcon.png"), {64, 64}, alertIcon});
        return all;
    }();
    return list;
}

} // namespace

void KWRegisterYoutubeWindowImages()
{
    // These two run on every call; the flag below guards only the names of this table.
    KWRegisterControlImages();
    KWRegisterRowImages();
    static std::once_flag once;
    // A thread that arrives while another is registering waits here, so the table's names have
    // been handed to the store by the time any caller returns.
    std::call_once(once, [] {
        KWImageStore &store = KWImageStore::shared();
        for (const Entry &entry : entries())
            store.registerImage(entry.name, entry.painter);
    });
}

// Derived from the same table as the registration, so a new entry there appears here without
// further work.
const std::vector<KWYoutubeWindowImageInfo> &KWYoutubeWindowImageList()
{
    static const std::vector<KWYoutubeWindowImageInfo> list = [] {
        std::vector<KWYoutubeWindowImageInfo> all;
        for (const Entry &entry : entries())
            all.push_back({entry.name, entry.size});
        return all;
    }();
    return list;
}
