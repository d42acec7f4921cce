// The named images the main window looks up, and a gallery of every control and image on the
// dark window (saved as a picture for a person when VELMORA_SCREENSHOT_DIR is set).

#include "CustomerTable/KWButton.h"
#include "CustomerTable/KWCheckBox.h"
#include "CustomerTable/KWControlImages.h"
#include "CustomerTable/KWLinkButton.h"
#include "CustomerTable/KWMenuButton.h"
#include "CustomerTable/KWMidStretchImageView.h"
#include "CustomerTable/KWProgressIndicator.h"
#include "CustomerTable/KWStretchImageView.h"
#include "CustomerTable/ZQCustomizeButton.h"
#include "CustomerTable/ZQScroller.h"
#include "CustomerTable/ZQSlider.h"
#include "CustomerTable/ZQSwitch.h"
#include "mainwindow/KWAnimation.h"
#include "Utilities/Utilities.h"
#include "platform/KWImageStore.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// Checks the drawn control images against a written table of names and sizes, then sets out the
// same images and live controls in one window. Both tests look pictures up by name in the shared
// image store, so each calls KWRegisterControlImages before its first lookup. Small builder
// functions put a caption under a picture or a control and return a widget for the caller's
// layout. The gallery itself checks little: the window must appear and no visible widget may have
// zero width. Its main result is the picture it saves when a folder is set in the environment.
QImage named(const QString &name)
{
    return KWImageStore::shared().imageNamed(name);
}

TEST(KWControlImagesGuiTest, EveryNameTheWindowUsesIsDrawnAtItsSize)
{
    KWRegisterControlImages();
    KWRegisterControlImages(); // idempotent
    // The table is written out by hand instead of being built from the image list, so that a
    // renamed, resized or dropped image shows up as a difference.
    QMap<QString, QSize> expected;
    for (const char *name : {"load_video_clip", "load_photo_folder", "you_tube_download", "camera",
                             "record_desktop", "setting", "main_contact", "yt_clear_all", "dvd_load"}) {
        expected.insert(QLatin1String(name) + QStringLiteral("_nor.png"), {64, 64});
        expected.insert(QLatin1String(name) + QStringLiteral("_on.png"), {64, 64});
    }
    for (const char *suffix : {"_nor.png", "_on.png"}) {
        expected.insert(QStringLiteral("right_run") + QLatin1String(suffix), {96, 40});
        expected.insert(QStringLiteral("right_snapshot") + QLatin1String(suffix), {32, 32});
        expected.insert(QStringLiteral("right_open_video") + QLatin1String(suffix), {32, 32});
    }
    // These three have a normal image but no hover partner; the comparison of the two looks below
    // passes over them.
    for (const char *name : {"dvd_disc_nor.png", "dvd_path_nor.png", "iso_nor.png"})
        expected.insert(QLatin1String(name), {16, 16});
    for (const char *name : {"right_playback", "right_stop", "right_pause", "right_continue"}) {
        expected.insert(QLatin1String(name) + QStringLiteral(".png"), {32, 32});
        expected.insert(QLatin1String(name) + QStringLiteral("_down.png"), {32, 32});
    }
    expected.insert(QStringLiteral("our_company.png"), {320, 180});
    expected.insert(QStringLiteral("forceground_video.png"), {306, 203});
    expected.insert(QStringLiteral("ZelkEmblem.png"), {132, 80});
    for (const char *name : {"ZQSwitchOFF.png", "ZQSwitchON.png", "ZQSwitchDisabled.png"})
        expected.insert(QLatin1String(name), {60, 24});

    // The list is copied into a map as well, so the order in which it names the images does not
    // matter.
    QMap<QString, QSize> listed;
    for (const KWControlImageInfo &info : KWControlImageList())
        listed.insert(info.name, info.size);
    // Comparing whole maps works in both directions: an image missing from the list fails, and so
    // does a listed one that the table does not know.
    EXPECT_EQ(listed, expected);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QImage image = named(it.key());
        // A name the store cannot resolve gives a null image, whose empty size fails here.
        EXPECT_EQ(image.size(), it.value()) << it.key().toStdString();
        // Something is drawn, and the normal and hover looks differ.
        EXPECT_NE(image, QImage(image.size(), image.format())) << it.key().toStdString();
        if (it.key().endsWith(QStringLiteral("_nor.png"))) {
            QString hover = it.key();
            hover.replace(QStringLiteral("_nor.png"), QStringLiteral("_on.png"));
            // Derives the partner's name and compares the two if the table has it.
            // "camera_nor.png" leads to "camera_on.png", which is compared; "iso_nor.png" leads to
            // "iso_on.png", which is not in the table and is skipped.
            if (expected.contains(hover)) {
                EXPECT_NE(image, named(hover)) << it.key().toStdString();
            }
        }
    }
    // The placeholder of a clip without a thumbnail shows the emblem at its centre, on black.
    const QImage placeholder = KWPlaceholderThumbnail(300, 200, QString());
    // Counts the pixels brighter than grey 64 of 255, so black and very dark pixels do not count.
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in the loops.
    const auto litPixels = [&](const QRect &area) {
        int lit = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                lit += qGray(placeholder.pixel(x, y)) > 64 ? 1 : 0;
        return lit;
    };
    // The emblem is 132 x 80, so centred in 300 x 200 it starts at x = (300 - 132) / 2 = 84 and y
    // = (200 - 80) / 2 = 60. More than 500 of the 10560 pixels there must be lit, about one in
    // twenty.
    EXPECT_GT(litPixels(QRect(84, 60, 132, 80)), 500);
    // This corner ends at column 79 and row 49, short of the emblem's left and top edges, so
    // nothing may be lit in it.
    EXPECT_EQ(litPixels(QRect(0, 0, 80, 50)), 0);
}

// Puts a caption under a still picture. The box is returned without a parent; the layout the
// caller adds it to gives it one, and with that an owner. The picture takes the spare height,
// which keeps the captions of a row on one line.
QWidget *tile(const QImage &image, const QString &caption)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto *picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture, 1);
    auto *text = new QLabel(caption);
    QFont font = text->font();
    font.setPixelSize(10);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return box;
}

// Does for a live control what tile does for a picture. The control becomes a child of the box and
// is deleted with it. Centring it in its cell keeps it at its own size; without the alignment the
// layout would stretch it to fill the cell.
QWidget *captioned(QWidget *control, const QString &caption)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(control, 1, Qt::AlignCenter);
    auto *text = new QLabel(caption);
    QFont font = text->font();
    font.setPixelSize(10);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return box;
}

// Draws a bar with round ends, a picture in which a stretched end is easy to see.
QImage barImage()
{
    QImage image(160, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so the corners outside the rounded shape must be cleared
    // first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(116, 170, 255), 2));
    p.setBrush(QColor(70, 74, 84));
    // The 2 pixel pen is centred on the outline. Inset by 1, the rectangle from 1 to 159 has its
    // stroke end exactly at 0 and 160, so nothing is cut off. The radius 11 is half the height of
    // 22, which makes the ends half circles.
    p.drawRoundedRect(QRectF(1, 1, 158, 22), 11, 11);
    return image;
}

TEST(KWControlImagesGuiTest, Gallery)
{
    KWRegisterControlImages();
    // Slows animations a thousandfold, so they hardly move while the picture is taken.
    KWSetAnimationTimeScale(1000);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Controls"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KWControlWindowColor());
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor(220, 223, 230));
    palette.setColor(QPalette::Base, QColor(30, 31, 36));
    palette.setColor(QPalette::Button, QColor(60, 63, 70));
    // The controls placed in the window inherit this palette, so it is set once here and not on
    // each of them.
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto *page = new QVBoxLayout(&window);

    // Toolbar images: normal above, hover below.
    auto *toolbar = new QGridLayout;
    // Both looks of a button share one column, in rows 0 and 1, so they can be compared directly.
    int column = 0;
    for (const char *name : {"load_video_clip", "load_photo_folder", "you_tube_download", "camera",
                             "record_desktop", "setting", "main_contact", "yt_clear_all", "dvd_load"}) {
        const QString base = QLatin1String(name);
        toolbar->addWidget(tile(named(base + QStringLiteral("_nor.png")), base + QStringLiteral("_nor")), 0, column);
        toolbar->addWidget(tile(named(base + QStringLiteral("_on.png")), base + QStringLiteral("_on")), 1, column);
        ++column;
    }
    page->addLayout(toolbar);

    auto *small = new QHBoxLayout;
    for (const char *name : {"right_run_nor", "right_run_on", "right_snapshot_nor", "right_snapshot_on",
                             "right_open_video_nor", "right_open_video_on", "dvd_disc_nor",
                             "dvd_path_nor", "iso_nor", "right_playback", "right_playback_down",
                             "right_stop", "right_stop_down", "right_pause", "right_pause_down",
                             "right_continue", "right_continue_down"}) {
        const QString base = QLatin1String(name);
        QString caption = base;
        // Shortens the caption alone, "right_run_nor" to "run_nor", to keep the tiles narrow. The
        // image is still looked up by its full name in base.
        caption.replace(QStringLiteral("right_"), QString());
        small->addWidget(tile(named(base + QStringLiteral(".png")), caption));
    }
    // Takes up the width left over, so the tiles stay together on the left.
    small->addStretch();
    page->addLayout(small);

    auto *large = new QHBoxLayout;
    large->addWidget(tile(named(QStringLiteral("our_company.png")), QStringLiteral("our_company")));
    large->addWidget(tile(named(QStringLiteral("forceground_video.png")), QStringLiteral("forceground_video")));
    large->addWidget(tile(KWPlaceholderThumbnail(300, 200, QString()), QStringLiteral("placeholder")));
    for (const char *name : {"ZQSwitchOFF", "ZQSwitchON", "ZQSwitchDisabled"})
        large->addWidget(tile(named(QLatin1String(name) + QStringLiteral(".png")), QLatin1String(name)));
    large->addStretch();
    page->addLayout(large);

    // Live controls.
    auto *controls = new QHBoxLayout;
    auto *button = new KWButton;
    button->setNormalImage(named(QStringLiteral("load_video_clip_nor.png")));
    // The highlight image is for hovering; in the saved picture the button normally shows its
    // normal image.
    button->setHighlightImageName(QStringLiteral("load_video_clip_on.png"));
    controls->addWidget(captioned(button, QStringLiteral("KWButton")));
    auto *disabled = new KWButton;
    disabled->setNormalImage(named(QStringLiteral("camera_nor.png")));
    // No separate image is set for this state, so the tile shows what the button itself does with
    // its normal image when disabled.
    disabled->setEnabled(false);
    controls->addWidget(captioned(disabled, QStringLiteral("KWButton disabled")));
    auto *menuButton = new KWMenuButton;
    menuButton->setNormalImage(named(QStringLiteral("dvd_load_nor.png")));
    controls->addWidget(captioned(menuButton, QStringLiteral("KWMenuButton")));

    auto *sliders = new QWidget;
    auto *sliderLayout = new QVBoxLayout(sliders);
    auto *position = new ZQSlider;
    position->setFixedSize(220, 16);
    position->setValue(35);
    auto *volume = new ZQSlider;
    volume->setFixedSize(100, 15);
    // Deliberately above the slider's maximum, as the caption says, to show how such a value is
    // drawn.
    volume->setValue(120);
    sliderLayout->addWidget(position);
    sliderLayout->addWidget(volume);
    controls->addWidget(captioned(sliders, QStringLiteral("ZQSlider (35, above max)")));

    auto *area = new QScrollArea;
    // The scroll area takes ownership of the new bar and deletes the one it replaces.
    area->setVerticalScrollBar(new ZQScroller);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *document = new QWidget;
    // A document 400 high in an area 110 high leaves something to scroll, so the bar has a range
    // and its knob is shorter than the track.
    document->setFixedSize(60, 400);
    area->setWidget(document);
    area->setFixedSize(90, 110);
    controls->addWidget(captioned(area, QStringLiteral("ZQScroller")));

    auto *switches = new QWidget;
    auto *switchLayout = new QVBoxLayout(switches);
    auto *on = new ZQSwitch;
    on->setFixedSize(60, 24);
    // setEnable is the switch's own method, not QWidget's setEnabled.
    on->setEnable(true);
    on->setOn(true);
    auto *off = new ZQSwitch;
    off->setFixedSize(60, 24);
    off->setEnable(true);
    // The style is the second constructor argument, so the parent has to be given as null here;
    // the layout below sets the real one.
    auto *labelSwitch = new ZQSwitch(nullptr, ZQSwitch::LabelStyle);
    labelSwitch->setFixedSize(60, 24);
    labelSwitch->setOn(true);
    switchLayout->addWidget(on);
    switchLayout->addWidget(off);
    switchLayout->addWidget(labelSwitch);
    controls->addWidget(captioned(switches, QStringLiteral("ZQSwitch")));

    auto *buttons = new QWidget;
    auto *buttonLayout = new QVBoxLayout(buttons);
    auto *customizeOn = new ZQCustomizeButton;
    customizeOn->setState(true);
    // Left in its initial state, next to the one switched on above.
    auto *customizeOff = new ZQCustomizeButton;
    buttonLayout->addWidget(customizeOn);
    buttonLayout->addWidget(customizeOff);
    auto *check = new KWCheckBox(QStringLiteral("Title 1"));
    check->setChecked(true);
    buttonLayout->addWidget(check);
    buttonLayout->addWidget(new KWLinkButton(QStringLiteral("Visit the web site")));
    controls->addWidget(captioned(buttons, QStringLiteral("Customize, check box, link")));

    auto *spinner = new KWProgressIndicator;
    spinner->setFixedSize(32, 32);
    controls->addWidget(captioned(spinner, QStringLiteral("KWProgressIndicator")));
    controls->addStretch();
    page->addLayout(controls);

    auto *stretch = new KWStretchImageView;
    stretch->setImage(named(QStringLiteral("dvd_disc_nor.png")));
    // The 16 x 16 icon is shown 300 wide at its own height, so the effect of the stretching is
    // seen in one direction.
    stretch->setFixedSize(300, 16);
    auto *midStretch = new KWMidStretchImageView;
    midStretch->setImage(barImage());
    // The height equals that of the 160 x 24 bar and just the width grows, to 420. Any distortion
    // of the round ends therefore comes from the horizontal stretching.
    midStretch->setFixedSize(420, 24);
    auto *views = new QHBoxLayout;
    views->addWidget(captioned(stretch, QStringLiteral("KWStretchImageView")));
    views->addWidget(captioned(midStretch, QStringLiteral("KWMidStretchImageView")));
    views->addStretch();
    page->addLayout(views);

    window.show();
    // Until the window is shown its layouts may not have been applied, and the width check below
    // would read sizes that are not final.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    spinner->startAnimation();
    // The search goes through all levels, so the inner parts of the controls are checked too.
    // Hidden widgets are passed over, since their size may never have been set.
    for (QWidget *widget : window.findChildren<QWidget *>())
        EXPECT_FALSE(widget->isVisible() && widget->width() <= 0) << "nothing collapsed";

    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // Runs the event loop briefly so that pending layout and painting are done before the
        // picture is taken.
        QTest::qWait(50);
        // The folder has to exist already, as save() does not create it; a picture that cannot be
        // written fails the test.
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/controls-gallery.png")));
    }
    // The spinner is stopped while the slow scale still applies, so it is not running when the
    // scale changes.
    spinner->stopAnimation();
    // Returns the shared scale to 0, the same value the menu button fixture leaves behind.
    KWSetAnimationTimeScale(0);
}

} // namespace
