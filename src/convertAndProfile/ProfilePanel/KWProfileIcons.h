#pragma once
// The images of the profile chooser. Every icon name of the catalogue ("iphone", "hd_mp4",
// "backup_iso"...) is made on request as "<name>.png", "<name>_on.png" (highlighted) or
// "<name>_nor.png" (normal): the icon theme's picture for the name (each major category has its
// own; other names take their family's: phone, tablet, player, console, web, audio, disc, film),
// or, without the theme, a glyph of the family drawn in code. The image store consults this
// painter for names that nothing else knows; a name of no known family is not drawn, so the
// lists fall back to their default images. Also registered: "icon_default_nor.png" and
// "secondary_default.png" (the lists' defaults) and the back button's "profile_back_nor.png" and
// "profile_back_down.png".

#include <QtCore/QString>
#include <QtGui/QImage>

enum class KWProfileIconFamily {
    Phone,
    Tablet,
    Player,
    Console,
    Web,
    Audio,
    Disc,
    Film,
    Fallback,   // no family known for the name
};

// Side of a catalogue icon, in pixels.
inline constexpr int kKWProfileIconSide = 32;

// Registers the painters above with the shared image store; safe to call repeatedly.
void KWRegisterProfileIcons();

// The family of an icon name, with or without ".png" and the "_on" / "_nor" endings.
KWProfileIconFamily KWProfileIconFamilyOfName(const QString &name);
QString KWProfileIconFamilyName(KWProfileIconFamily family);
// The icon of a name of a known family; a null image for any other name.
QImage KWDrawProfileIcon(const QString &name);
