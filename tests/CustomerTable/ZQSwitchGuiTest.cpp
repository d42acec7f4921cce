// Both switch styles: what a click, setEnable and setOn do, and which image is drawn.

#include "CustomerTable/ZQSwitch.h"
#include "CustomerTable/ControlTestSupport.h"
#include "platform/KWImageStore.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

using namespace velmora::test;

namespace {

// Checks how the two switch styles answer clicks and setters, and what they show. For the image
// style, expectedImage paints the named picture over black at the switch's size, and the rendered
// widget must equal it exactly, so both sides need the same size and background. The label style
// is judged by its child label's text, colour and position instead.
QImage expectedImage(const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawImage(QRect(QPoint(), size), KWImageStore::shared().imageNamed(name));
    return image;
}

TEST(ZQSwitchGuiTest, ClicksFlipOnlyAnEnabledImageSwitch)
{
    struct Case {
        const char *name;
        int style;
        bool setEnable;
        // An enabled switch goes on, then off again, which is why its picture after both clicks is
        // the OFF one although it fired twice.
        QList<bool> statesAfterClicks; // isOn() after each of two clicks
        int triggers;
        const char *imageAfterClicks; // image style only
    } cases[] = {
        {"image, never enabled", ZQSwitch::ImageStyle, false, {false, false}, 0, "ZQSwitchDisabled.png"},
        {"image, enabled", ZQSwitch::ImageStyle, true, {true, false}, 2, "ZQSwitchOFF.png"},
        {"label, setEnable ignored", ZQSwitch::LabelStyle, true, {false, false}, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZQSwitch sw(nullptr, c.style);
        sw.resize(60, 24);
        EXPECT_FALSE(sw.enable()) << "off until set";
        if (c.setEnable)
            sw.setEnable(true);
        // For the label style the setter has no effect: enable() still answers false.
        EXPECT_EQ(sw.enable(), c.setEnable && c.style == ZQSwitch::ImageStyle);
        int triggers = 0;
        QObject::connect(&sw, &ZQSwitch::triggered, [&] { ++triggers; });
        QList<bool> states;
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(30, 12));
            states << sw.isOn();
        }
        EXPECT_EQ(states, c.statesAfterClicks);
        EXPECT_EQ(triggers, c.triggers);
        // The label case has no picture to compare and leaves this null.
        if (c.imageAfterClicks) {
            const QString name = QLatin1String(c.imageAfterClicks);
            EXPECT_EQ(renderOn(&sw), expectedImage(name, sw.size())) << c.imageAfterClicks;
        }
    }
}

TEST(ZQSwitchGuiTest, ImageSwitchDrawsTheStateAndLabelSwitchShowsIt)
{
    ZQSwitch image;
    image.resize(60, 24);
    image.setEnable(true);
    image.setOn(true);
    EXPECT_EQ(renderOn(&image), expectedImage(QStringLiteral("ZQSwitchON.png"), image.size()));

    ZQSwitch label(nullptr, ZQSwitch::LabelStyle);
    label.resize(60, 24);
    ASSERT_NE(label.label(), nullptr);
    EXPECT_EQ(label.label()->property("tag").toInt(), ZQSwitch::kLabelTag);
    EXPECT_EQ(label.label()->text(), QStringLiteral("Off"));
    // Clicks leave a label switch alone, but setOn changes it without any setEnable before.
    label.setOn(true);
    EXPECT_TRUE(label.isOn());
    EXPECT_EQ(label.label()->text(), QStringLiteral("On"));
    EXPECT_EQ(label.label()->palette().color(QPalette::WindowText), QColor(Qt::green));
    EXPECT_EQ(label.label()->x(), 0);
    // Centred with whole-number division: a label 17 high in the 24-pixel switch sits at y = 3.
    EXPECT_EQ(label.label()->y(), (label.height() - label.label()->height()) / 2);
}

} // namespace
