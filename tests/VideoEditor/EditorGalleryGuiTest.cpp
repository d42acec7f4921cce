// A gallery of the editor's controls for a person to look at: with VELMORA_SCREENSHOT_DIR set,
// each control is saved there as a PNG (run under xvfb-run for real fonts and a window system).

#include "Utilities/AreaSelect/KWAreaSelectView.h"
#include "Utilities/AreaSelect/KWAreaSelectWindow.h"
#include "Utilities/AreaSelect/KWWatermarkView.h"
#include "Utilities/AreaSelect/KWWindowSelectView.h"
#include "VideoEditor/KWEffectsView.h"
#include "VideoEditor/KWTabViewItem.h"
#include "VideoEditor/ZQSegmentSlider.h"
#include "VideoEditor/ZQTimePicker.h"
#include "mainwindow/KWAnimation.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// An empty result, given when the variable is unset or empty, is what makes the test skip itself.
QString screenshotFolder()
{
    return qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
}

// The widget has to be shown and the event loop run for a moment before the grab, so that layout
// and pending updates are in the picture. A null grab fails the test without stopping it, so the
// remaining controls are still drawn.
void save(QWidget *widget, const QString &name)
{
    widget->show();
    QTest::qWait(50);
    const QImage shot = widget->grab().toImage();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    shot.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A video frame with black bars above and below: a sky, a sun and a field.
QImage generatedFrame(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    // Each bar takes an eighth of the height. For 480 x 320 the bars are 40 high and the picture
    // spans y 40 to 280; the sun's centre lands at (360, 120) and the field starts at y 200.
    const int bar = size.height() / 8;
    const QRect picture(0, bar, size.width(), size.height() - 2 * bar);
    QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
    sky.setColorAt(0, QColor(70, 130, 210));
    sky.setColorAt(1, QColor(200, 225, 250));
    p.fillRect(picture, sky);
    p.setBrush(QColor(250, 210, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(size.width() * 3 / 4, bar + picture.height() / 3), 30, 30);
    p.fillRect(QRect(0, bar + picture.height() * 2 / 3, size.width(), picture.height() / 3), QColor(60, 140, 70));
    return image;
}

// Without a parent the label belongs to the caller, which has to delete it.
QLabel *frameLabel(const QSize &size, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(generatedFrame(size)));
    label->resize(size);
    return label;
}

// Supplies the strip with 14 pictures that can be told apart: the hue moves 25 degrees per index,
// from 0 to 325, so none repeats.
class Effects : public KWEffectsViewProtocol {
public:
    int countOfEffectPreview() override { return 14; }
    QImage effectImageAtIndex(int index) override
    {
        QImage image = generatedFrame(QSize(90, 70));
        QPainter p(&image);
        // The alpha of 90 out of 255 lets the frame show through the tint.
        p.fillRect(image.rect(), QColor::fromHsv(index * 25 % 360, 200, 220, 90));
        return image;
    }
};

TEST(EditorGalleryGuiTest, SavesEveryControl)
{
    if (screenshotFolder().isEmpty())
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    // The time scale is shared by the whole process, so the old value is kept here and put back at
    // the end.
    const double scale = KWAnimationTimeScale();
    KWSetAnimationTimeScale(0);

    {
        QWidget box;
        box.resize(160, 41);
        auto *picker = new ZQTimePicker(&box);
        picker->setGeometry(20, 10, 120, 21);
        // 3723 seconds is 1 hour, 2 minutes and 3 seconds, so each field shows a different number.
        picker->setIntegerValue(3723);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // sendEvent hands the key straight to the picker and returns when it is handled, so the
        // picker needs no focus and one event on the stack can serve twice.
        QCoreApplication::sendEvent(picker, &tab);
        QCoreApplication::sendEvent(picker, &tab);
        save(&box, QStringLiteral("time-picker"));
    }
    {
        QWidget box;
        box.resize(368, 50);
        box.setStyleSheet(QStringLiteral("background: rgb(43, 45, 51);"));
        auto *slider = new ZQSegmentSlider(&box);
        slider->setGeometry(20, 10, 328, 30);
        slider->setEnableSegments(true);
        slider->setSegmentLeftProportionValueRightProportionValue(0.2, 0.7);
        slider->setValue(40);
        save(&box, QStringLiteral("segment-slider"));
    }
    {
        QTabWidget tabs;
        tabs.resize(420, 120);
        auto *crop = new KWTabViewItem;
        auto *effect = new KWTabViewItem;
        auto *watermark = new KWTabViewItem;
        tabs.addTab(crop, QStringLiteral("Crop"));
        tabs.addTab(effect, QStringLiteral("Effect"));
        tabs.addTab(watermark, QStringLiteral("Watermark"));
        effect->setImageState(false);
        QTest::qWait(20);
        save(&tabs, QStringLiteral("tab-lights"));
    }
    {
        QLabel *frame = frameLabel(QSize(480, 320));
        auto *crop = new KWAreaSelectView(QSize(480, 320), frame);
        // The area's y counts from the lower edge: 60 + 200 leaves 60 of the 320 points above it,
        // so the selection sits equally far from top and bottom.
        crop->setSelectionArea(QRectF(60, 60, 300, 200));
        save(frame, QStringLiteral("crop-selector"));
        // The selector is a child of the label and goes with it.
        delete frame;
    }
    {
        QLabel *frame = frameLabel(QSize(480, 320));
        auto *text = new KWWatermarkView(QSize(480, 320), frame);
        text->setSelectionArea(QRectF(20, 200, 60, 40));
        text->setTextColor(Qt::white);
        text->setText(QStringLiteral("Velmora"));
        text->setTransparency(30);
        // Created after the text overlay under the same parent, so Qt stacks it on top; the two
        // areas do not overlap, and both stay visible.
        auto *image = new KWImageWatermarkView(QSize(480, 320), frame);
        image->setSelectionArea(QRectF(330, 60, 120, 80));
        image->setImage(generatedFrame(QSize(120, 80)));
        image->setTransparency(30);
        image->setEditabled(false);
        save(frame, QStringLiteral("watermark-text-and-image-30"));
        delete frame;
    }
    {
        // Declared before the box so that it is destroyed after it: the strip inside the box holds
        // a pointer to this delegate.
        Effects effects;
        QWidget box;
        box.resize(470, 150);
        auto *strip = new KWEffectsView(QSize(450, 110), &box);
        strip->move(10, 10);
        auto *label = new QLabel(&box);
        label->setGeometry(10, 125, 100, 20);
        // The label and the delegate are set before awakeFromNib(), the same order the strip's own
        // tests use.
        strip->setPageLabel(label);
        strip->setDelegate(&effects);
        strip->awakeFromNib();
        strip->setIndexOfSelectedEffect(5);
        // Fourteen effects in a strip 450 wide make four pages, so there is a second page to turn
        // to.
        strip->nextPage();
        save(&box, QStringLiteral("effects-strip-page-2"));
    }
    {
        // A fixed rectangle keeps the picture the same size whatever display the test runs on.
        const QRect screen(0, 0, 1440, 900);
        KWAreaSelectWindow window(screen);
        window.selectView()->setSelectionArea(QRectF(300, 200, 640, 400));
        window.show();
        // The button is not expected to exist as soon as the window is shown, so it is polled for
        // up to 30 seconds; on a timeout the macro leaves the test.
        QTRY_VERIFY_WITH_TIMEOUT(window.selectView()->doneButton() != nullptr, 30000);
        QTest::qWait(50);
        // The window is translucent: lay it over a picture standing in for the screen.
        QImage desktop = generatedFrame(screen.size());
        QPainter p(&desktop);
        p.drawImage(0, 0, window.grab().toImage());
        // The painter is ended before the save, so it no longer holds the image when the file is
        // written.
        p.end();
        desktop.save(screenshotFolder() + QStringLiteral("/region-picker.png"));
    }
    KWSetAnimationTimeScale(scale);
}

} // namespace
