/*
 * Turns icon names into 32-pixel images on request. A name loses its extension and state ending,
 * the rest is looked up for a family, and the family together with the name picks a theme icon; if
 * no such picture is available, a glyph is drawn with QPainter instead. Registration hooks this
 * path into the shared image store and adds fixed images for the list defaults and the back
 * button. The lookup tables are built on first use and do not change afterwards.
 */
#include "convertAndProfile/ProfilePanel/KWProfileIcons.h"

#include "Utilities/KWThemeIcon.h"
#include "platform/KWImageStore.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <mutex>

namespace {

const QString kPngSuffix = QStringLiteral(".png");
const QString kOnSuffix = QStringLiteral("_on");
const QString kNormalSuffix = QStringLiteral("_nor");

// Only Highlighted changes the picture, with a white glyph on a blue backdrop. Plain and Normal
// are drawn alike.
enum class Variant { Plain, Highlighted, Normal };

// The catalogue's name without ".png" and the variant ending.
QString baseName(const QString &name, Variant *variant = nullptr)
{
    QString base = name;
    // The extension goes first because the state ending stands before it: "iphone_on.png" becomes
    // "iphone_on", then "iphone" with Highlighted.
    if (base.endsWith(kPngSuffix))
        base.chop(kPngSuffix.size());
    Variant found = Variant::Plain;
    // At most one ending is removed, and the match is case-sensitive.
    if (base.endsWith(kOnSuffix)) {
        base.chop(kOnSuffix.size());
        found = Variant::Highlighted;
    } else if (base.endsWith(kNormalSuffix)) {
        base.chop(kNormalSuffix.size());
        found = Variant::Normal;
    }
    // Callers that need just the name pass no pointer.
    if (variant)
        *variant = found;
    return base;
}

const QHash<QString, KWProfileIconFamily> &familyTable()
{
    using F = KWProfileIconFamily;
    // Built once, on the first call; C++ makes the initialization of a local static thread-safe.
    // Keys are lower case, so a name must be lowered before the lookup.
    static const QHash<QString, KWProfileIconFamily> table = [] {
        QHash<QString, KWProfileIconFamily> t;
        const auto add = [&t](F family, std::initializer_list<const char *> names) {
            // insert() replaces an existing key, so a name listed under two families would end up
            // in the later one.
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), family);
        };
        add(F::Phone, {"iphone", "htc", "blackberry", "nokia", "samsung", "galaxy_s", "galaxy_note", "huawei",
                       "motorola", "lenovo", "acer", "asus", "meizu", "xiaomi", "lumia", "windows_phone", "mobile",
                       "nexus", "lg", "android", "apple", "3gp", "3g2"});
        add(F::Tablet, {"ipad", "surface", "kindle", "playbook", "windows_tablet", "sony_tablet", "windows"});
        add(F::Player, {"ipod", "ipod_nano", "ipod_classic", "zune", "zen", "pda", "player", "appletv", "itunes"});
        add(F::Console, {"xbox", "ps3", "psp", "psvita", "sony"});
        add(F::Web, {"youtube", "facebook", "vimeo", "web", "flash", "html5", "flv", "f4v", "swf", "webm"});
        add(F::Audio, {"music", "mp3", "aac", "ac3", "wma", "wav", "ogg", "m4r", "flac", "dts", "caf", "au", "alac",
                       "aiff", "ra", "lossless", "surround"});
        add(F::Disc, {"dvd", "vob", "idvd", "backup"});
        add(F::Film, {"mp4", "mov", "avi", "mkv", "wmv", "m4v", "ts", "rm", "prores", "dv", "hd", "video", "editing",
                      "imovie", "finalcut", "quicktime", "asf", "mpeg", "pc", "mac", "popular", "recent"});
        return t;
    }();
    return table;
}

// The theme icon of a catalogue name: the major categories each have their own, every other
// name takes its family's.
QString themeIconName(const QString &base, KWProfileIconFamily family)
{
    static const QHash<QString, QString> byName = {
        {QStringLiteral("recent"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("backup"), QStringLiteral("media-optical-dvd-symbolic")},
        {QStringLiteral("popular"), QStringLiteral("emblem-favorite-symbolic")},
        {QStringLiteral("apple"), QStringLiteral("phone-apple-iphone-symbolic")},
        {QStringLiteral("iphone"), QStringLiteral("phone-apple-iphone-symbolic")},
        {QStringLiteral("ipad"), QStringLiteral("computer-apple-ipad-symbolic")},
        {QStringLiteral("ipod"), QStringLiteral("multimedia-player-apple-ipod-touch-symbolic")},
        {QStringLiteral("appletv"), QStringLiteral("tv-symbolic")},
        {QStringLiteral("android"), QStringLiteral("pda-symbolic")},
        {QStringLiteral("windows"), QStringLiteral("computer-symbolic")},
        {QStringLiteral("sony"), QStringLiteral("input-gaming-symbolic")},
        {QStringLiteral("mobile"), QStringLiteral("phone-old-symbolic")},
        {QStringLiteral("web"), QStringLiteral("web-browser-symbolic")},
        {QStringLiteral("pc"), QStringLiteral("video-single-display-symbolic")},
        {QStringLiteral("mac"), QStringLiteral("camera-video-symbolic")},
        // Common Video takes the film family's camera; HD and Editing, listed beside it, differ.
        {QStringLiteral("hd"), QStringLiteral("applications-multimedia-symbolic")},
        {QStringLiteral("editing"), QStringLiteral("edit-cut-symbolic")},
        {QStringLiteral("music"), QStringLiteral("audio-x-generic-symbolic")},
    };
    // The name's own icon wins over the family's: "mac" belongs to Film but gets the camera, and
    // "windows" belongs to Tablet but gets the computer. "mp4" is not listed and takes the Film
    // icon.
    const auto found = byName.constFind(base);
    if (found != byName.constEnd())
        return *found;
    using F = KWProfileIconFamily;
    switch (family) {
    case F::Phone: return QStringLiteral("phone-symbolic");
    case F::Tablet: return QStringLiteral("tablet-symbolic");
    case F::Player: return QStringLiteral("multimedia-player-symbolic");
    case F::Console: return QStringLiteral("input-gaming-symbolic");
    case F::Web: return QStringLiteral("web-browser-symbolic");
    case F::Audio: return QStringLiteral("audio-x-generic-symbolic");
    case F::Disc: return QStringLiteral("media-optical-symbolic");
    case F::Film: return QStringLiteral("video-x-generic-symbolic");
    // There is no default label, so a compiler that checks enum switches can point out a family
    // added without an icon.
    case F::Fallback: break;
    }
    return QString();
}

// ---- Drawing ----

QColor glyphColor(Variant variant)
{
    return variant == Variant::Highlighted ? QColor(Qt::white) : QColor(0x3a, 0x4a, 0x5c);
}

// Draws a line glyph centred in the area. The offsets are fixed pixels chosen against the 24 by 24
// square that drawIcon() passes, so a different size needs new numbers: the phone body is 11 wide
// and 22 high there, from (10.5, 5) to (21.5, 27).
void drawGlyph(QPainter &p, KWProfileIconFamily family, const QRectF &area, const QColor &color)
{
    using F = KWProfileIconFamily;
    // Pairs with restore() at the end, so the pen and the brush changes of the cases do not leak
    // to the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = area.center();
    switch (family) {
    case F::Phone: {
        const QRectF body(c.x() - 5.5, area.top() + 1, 11, area.height() - 2);
        p.drawRoundedRect(body, 2, 2);
        p.drawLine(QPointF(body.left() + 2, body.top() + 3), QPointF(body.right() - 2, body.top() + 3));
        // From here shapes are filled, which makes the button a solid dot; the body above had to
        // be drawn while the brush was still off.
        p.setBrush(color);
        p.drawEllipse(QPointF(c.x(), body.bottom() - 2.5), 0.9, 0.9);
        break;
    }
    case F::Tablet: {
        const QRectF body(c.x() - 8.5, area.top() + 1, 17, area.height() - 2);
        p.drawRoundedRect(body, 2, 2);
        p.drawRect(body.adjusted(2.5, 2.5, -2.5, -4));
        break;
    }
    case F::Player: {
        const QRectF body(c.x() - 6.5, area.top() + 1, 13, area.height() - 2);
        p.drawRoundedRect(body, 2.5, 2.5);
        p.drawRect(QRectF(body.left() + 2.5, body.top() + 2.5, body.width() - 5, 5));
        p.drawEllipse(QPointF(c.x(), body.bottom() - 5), 3.5, 3.5);
        break;
    }
    case F::Console: {
        const QRectF body(area.left() + 4, c.y() - 5.5, area.width() - 8, 11);
        p.drawRoundedRect(body, 5, 5);
        p.drawLine(QPointF(body.left() + 5, c.y()), QPointF(body.left() + 10, c.y()));
        p.drawLine(QPointF(body.left() + 7.5, c.y() - 2.5), QPointF(body.left() + 7.5, c.y() + 2.5));
        p.setBrush(color);
        p.drawEllipse(QPointF(body.right() - 6, c.y() - 1.5), 1.2, 1.2);
        p.drawEllipse(QPointF(body.right() - 3.5, c.y() + 1.5), 1.2, 1.2);
        break;
    }
    case F::Web: {
        // One pixel less than half the height leaves room for the pen: 24 / 2 - 1 = 11.
        const double r = area.height() / 2 - 1;
        p.drawEllipse(c, r, r);
        p.drawEllipse(c, r * 0.45, r);
        p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        // At half the radius above the centre a circle is about 0.866 r wide on each side, so 0.85
        // r ends the line just inside the outline: 9.35 against 9.53 for r = 11.
        p.drawLine(QPointF(c.x() - r * 0.85, c.y() - r * 0.5), QPointF(c.x() + r * 0.85, c.y() - r * 0.5));
        p.drawLine(QPointF(c.x() - r * 0.85, c.y() + r * 0.5), QPointF(c.x() + r * 0.85, c.y() + r * 0.5));
        break;
    }
    case F::Audio: {
        p.setBrush(color);
        p.drawEllipse(QPointF(c.x() - 4, area.bottom() - 4), 3.2, 2.5);
        p.drawEllipse(QPointF(c.x() + 5, area.bottom() - 6), 3.2, 2.5);
        // The note heads are filled; the stems and the beam are plain lines and need no brush.
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(c.x() - 1, area.bottom() - 4), QPointF(c.x() - 1, area.top() + 3));
        p.drawLine(QPointF(c.x() + 8, area.bottom() - 6), QPointF(c.x() + 8, area.top() + 1));
        p.drawLine(QPointF(c.x() - 1, area.top() + 3), QPointF(c.x() + 8, area.top() + 1));
        break;
    }
    case F::Disc: {
        const double r = area.height() / 2 - 1;
        p.drawEllipse(c, r, r);
        p.drawEllipse(c, 2.5, 2.5);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This is a 60 degree shine from 30 to 90 degrees, at the upper right and 3 pixels inside
        // the rim.
        p.drawArc(QRectF(c.x() - r + 3, c.y() - r + 3, 2 * r - 6, 2 * r - 6), 30 * 16, 60 * 16);
        break;
    }
    case F::Film: {
        const QRectF strip(area.left() + 5, area.top() + 2, area.width() - 10, area.height() - 4);
        p.drawRect(strip);
        p.setBrush(color);
        for (int i = 0; i < 4; ++i) {
            // Four holes down each edge. With the 24-pixel area the strip is 20 high and starts at
            // 6, so the holes start at 8, 12.6, 17.1 and 21.7; dividing by 3.5 leaves about 2.7
            // pixels under the last one.
            const double y = strip.top() + 2 + i * (strip.height() - 4) / 3.5;
            p.drawRect(QRectF(strip.left() + 1.2, y, 1.6, 1.6));
            p.drawRect(QRectF(strip.right() - 2.8, y, 1.6, 1.6));
        }
        // Back to no fill, or the inner frame would become a solid block.
        p.setBrush(Qt::NoBrush);
        p.drawRect(strip.adjusted(5, 3, -5, -3));
        break;
    }
    case F::Fallback: {
        // A page with three lines of text, the last one 2 pixels shorter.
        const QRectF box(c.x() - 8, area.top() + 1, 16, area.height() - 2);
        p.drawRoundedRect(box, 3, 3);
        p.drawLine(QPointF(box.left() + 4, box.top() + 5), QPointF(box.right() - 4, box.top() + 5));
        p.drawLine(QPointF(box.left() + 4, box.top() + 9), QPointF(box.right() - 4, box.top() + 9));
        p.drawLine(QPointF(box.left() + 4, box.top() + 13), QPointF(box.right() - 6, box.top() + 13));
        break;
    }
    }
    p.restore();
}

// The icon theme's picture for the name, in the variant's colour on its backdrop; where the
// theme is missing, the family's glyph drawn here. No caption: at this size no text is legible.
QImage drawIcon(KWProfileIconFamily family, Variant variant, const QString &themeName)
{
    QImage image(kKWProfileIconSide, kKWProfileIconSide, QImage::Format_ARGB32_Premultiplied);
    // A QImage of a given size starts with undefined pixels, so it has to be cleared before
    // anything is painted on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The backdrop is painted first, since the icon goes on top of it. The half-pixel inset keeps
    // the rounded edge inside the image, from 0.5 to 31.5.
    if (variant == Variant::Highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.2196, 0.4588, 0.8431));
        p.drawRoundedRect(QRectF(0.5, 0.5, kKWProfileIconSide - 1, kKWProfileIconSide - 1), 5, 5);
    }
    const QColor color = glyphColor(variant);
    constexpr int kThemeSide = 24;
    const QImage themed = KWThemeIcon(themeName, kThemeSide, color);
    if (!themed.isNull()) {
        // (32 - 24) / 2 = 4, so the theme picture fills the same square from 4 to 28 as the glyph
        // below, and both kinds of icon line up in a list.
        const int at = (kKWProfileIconSide - kThemeSide) / 2;
        p.drawImage(QRect(at, at, kThemeSide, kThemeSide), themed);
        return image;
    }
    drawGlyph(p, family, QRectF(4, 4, kKWProfileIconSide - 8, kKWProfileIconSide - 8), color);
    return image;
}

// Draws an arrow-shaped button pointing left. Both states share one outline and differ only in
// fill and text colour, so swapping the images does not move the shape.
QImage drawBackButton(bool pressed)
{
    QImage image(56, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(4, 11);
    path.lineTo(13, 2.5);
    path.lineTo(52, 2.5);
    // The negative sweep runs clockwise, from the top (50, 2.5) through (54, 11) to the bottom
    // (50, 19.5). The 17-pixel height of the box makes it end exactly on the lower edge drawn
    // next.
    path.arcTo(QRectF(46, 2.5, 8, 17), 90, -180);
    path.lineTo(13, 19.5);
    path.closeSubpath();
    p.setPen(QPen(QColor(0x5a, 0x6a, 0x7c), 1));
    p.setBrush(pressed ? QColor(0x8a, 0x9a, 0xac) : QColor(0xe8, 0xec, 0xf0));
    p.drawPath(path);
    QFont font;
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(pressed ? QColor(Qt::white) : QColor(0x3a, 0x4a, 0x5c));
    // The text box starts at 12, close to where the slanted tip ends, so the word is centred in
    // the body and not in the whole image.
    p.drawText(QRectF(12, 2, 40, 18), Qt::AlignCenter, QObject::tr("Back"));
    return image;
}

} // namespace

KWProfileIconFamily KWProfileIconFamilyOfName(const QString &name)
{
    using F = KWProfileIconFamily;
    // Lowering comes after the endings are cut, so "iPhone_on.png" is found as "iphone", while
    // "IPHONE_ON" keeps its ending and is not found.
    const QString base = baseName(name).toLower();
    // A bare ending such as "_on.png" leaves nothing to look up.
    if (base.isEmpty())
        return F::Fallback;
    // Only the whole name counts here: "samsung" is a phone, while "samsung_tab" is not in the
    // table and becomes a tablet by its ending below.
    const auto found = familyTable().constFind(base);
    if (found != familyTable().constEnd())
        return *found;
    // Families by shape of the name: "hd_mov", "backup_iso", "ipod_touch", "asus_pad", "samsung_tab".
    if (base.startsWith(QLatin1String("hd_")))
        return F::Film;
    // The prefixes are tested before the endings, so a name matching both takes the prefix's
    // family. No underscore is asked for here, unlike with "hd_".
    if (base.startsWith(QLatin1String("backup")))
        return F::Disc;
    if (base.startsWith(QLatin1String("ipod")))
        return F::Player;
    if (base.endsWith(QLatin1String("_pad")) || base.endsWith(QLatin1String("_tab"))
        || base.endsWith(QLatin1String("_tablet")))
        return F::Tablet;
    if (base.endsWith(QLatin1String("_phone")))
        return F::Phone;
    return F::Fallback;
}

QString KWProfileIconFamilyName(KWProfileIconFamily family)
{
    switch (family) {
    case KWProfileIconFamily::Phone: return QStringLiteral("phone");
    case KWProfileIconFamily::Tablet: return QStringLiteral("tablet");
    case KWProfileIconFamily::Player: return QStringLiteral("player");
    case KWProfileIconFamily::Console: return QStringLiteral("console");
    case KWProfileIconFamily::Web: return QStringLiteral("web");
    case KWProfileIconFamily::Audio: return QStringLiteral("audio");
    case KWProfileIconFamily::Disc: return QStringLiteral("disc");
    case KWProfileIconFamily::Film: return QStringLiteral("film");
    case KWProfileIconFamily::Fallback: break;
    }
    return QStringLiteral("fallback");
}

QImage KWDrawProfileIcon(const QString &name)
{
    Variant variant = Variant::Plain;
    // The variant has to be taken here, because the family lookup drops the ending without
    // reporting it.
    const QString base = baseName(name, &variant);
    // Only plain names: a path, a space or another extension is some other image.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    // baseName() removes only ".png", so "iphone.jpg" still has its dot and is refused. An empty
    // name fails as well, since the pattern wants at least one character.
    if (!plain.match(base).hasMatch())
        return {};
    const KWProfileIconFamily family = KWProfileIconFamilyOfName(base);
    // The fallback glyph is kept for the two default images registered below. Drawing it here
    // would stop each list from choosing its own default.
    if (family == KWProfileIconFamily::Fallback)
        return {};
    // The theme table has lower-case keys, while base still has the caller's case.
    return drawIcon(family, variant, themeIconName(base.toLower(), family));
}

void KWRegisterProfileIcons()
{
    // Each list controller calls this from its constructor. The first call registers, a
    // simultaneous one waits for it, and later ones return at once.
    static std::once_flag once;
    std::call_once(once, [] {
        KWImageStore &store = KWImageStore::shared();
        store.registerPatternPainter(QStringLiteral("profile-icons"), KWDrawProfileIcon);
        // These four need entries of their own. The pattern painter would cut
        // "icon_default_nor.png" down to "icon_default", find no family and return a null image.
        store.registerImage(QStringLiteral("icon_default_nor.png"),
                            [] { return drawIcon(KWProfileIconFamily::Fallback, Variant::Normal, QString()); });
        store.registerImage(QStringLiteral("secondary_default.png"),
                            [] { return drawIcon(KWProfileIconFamily::Fallback, Variant::Plain, QString()); });
        store.registerImage(QStringLiteral("profile_back_nor.png"), [] { return drawBackButton(false); });
        store.registerImage(QStringLiteral("profile_back_down.png"), [] { return drawBackButton(true); });
    });
}
