// The small controls of the profile settings sheet: the value transformers, the bitrate box's
// clamp when editing ends, the four-digit size validator and the profile button's triangle.

#include "convertAndProfile/ProfilePanel/UXDigitalNumberFormater.h"
#include "convertAndProfile/ProfilePanel/ZQNumberComboBox.h"
#include "convertAndProfile/ProfilePanel/ZQProfileButton.h"
#include "convertAndProfile/ProfilePanel/ZQProfileController.h"
#include "convertAndProfile/ProfilePanel/ZQProfileValueTransformers.h"

#include <gtest/gtest.h>

#include <QtGui/QPolygonF>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <climits>

namespace {

// The frame-rate list and the keep-origin list match this lower-case spelling exactly. The bitrate
// list is fed "Keep Origin" instead, so the two spellings can't be swapped between transformers.
const QString kKeep = QStringLiteral("keep origin");

TEST(ZQProfileValueTransformers, ListTransformersMarkUnitsAndKeepOrigin)
{
    // Only the exact lower-case text is swapped for the localized one. "Keep Origin" counts as an
    // ordinary value here and gets the unit, giving "Keep Origin fps".
    EXPECT_EQ(FPSValueTransformer::transformedValue({kKeep, "25", "29.97", "Keep Origin"}),
              QStringList({ZQLocalizedKeepOrigin(), "25 fps", "29.97 fps", "Keep Origin fps"}));
    // The bitrate list takes the capitalised spelling, and "Smart Match (VBR)" loses its bracketed
    // part and gets no unit.
    EXPECT_EQ(KBPSValueTransformer::transformedValue({"Keep Origin", "Smart Match (VBR)", "128"}),
              QStringList({ZQLocalizedKeepOrigin(), "Smart Match", "128 Kbps"}));
    EXPECT_EQ(KeepOriginTransformer::transformedValue({kKeep, "h264", "KEEP ORIGIN"}),
              QStringList({ZQLocalizedKeepOrigin(), "h264", "KEEP ORIGIN"}));
    EXPECT_TRUE(KeepOriginTransformer::transformedValue({}).isEmpty());
}

TEST(ZQProfileValueTransformers, TextTransformersGoThereAndBack)
{
    // The transformers are held as plain function pointers, so one loop can run every pair. The
    // reverse call has its own expected text in back.
    struct Case {
        QString (*forward)(const QString &);
        QString (*reverse)(const QString &);
        QString value;
        QString shown;
        QString back;
    };
    // In each row the reverse gives the starting value again. "Smart Match 2" shows that a text
    // beginning with "Smart Match" gets no unit and is not shortened either.
    const Case cases[] = {
        {FPSStringValueTransformer::transformedValue, FPSStringValueTransformer::reverseTransformedValue, "25", "25 fps", "25"},
        {FPSStringValueTransformer::transformedValue, FPSStringValueTransformer::reverseTransformedValue, kKeep,
         ZQLocalizedKeepOrigin(), kKeep},
        {KBPSStringValueTransformer::transformedValue, KBPSStringValueTransformer::reverseTransformedValue, "1200",
         "1200 Kbps", "1200"},
        {KBPSStringValueTransformer::transformedValue, KBPSStringValueTransformer::reverseTransformedValue,
         "Smart Match", "Smart Match", "Smart Match"},
        {KBPSStringValueTransformer::transformedValue, KBPSStringValueTransformer::reverseTransformedValue,
         "Smart Match 2", "Smart Match 2", "Smart Match 2"},
        {KeepOriginStringValueTransformer::transformedValue, KeepOriginStringValueTransformer::reverseTransformedValue,
         kKeep, ZQLocalizedKeepOrigin(), kKeep},
        {KeepOriginStringValueTransformer::transformedValue, KeepOriginStringValueTransformer::reverseTransformedValue,
         "48000", "48000", "48000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.forward(c.value), c.shown) << c.value.toStdString();
        // The reverse is fed the expected text and not the forward result, so a failure in one
        // direction doesn't upset the check of the other.
        EXPECT_EQ(c.reverse(c.shown), c.back) << c.shown.toStdString();
    }
    // Texts shorter than the unit come back empty rather than failing.
    EXPECT_EQ(FPSStringValueTransformer::reverseTransformedValue("25"), QString());
    // The unit " Kbps" takes five characters and "1K" has two, so nothing is left once the unit's
    // length is taken off. The same holds for "25" against the four of " fps".
    EXPECT_EQ(KBPSStringValueTransformer::reverseTransformedValue("1K"), QString());
}

TEST(ZQNumberComboBoxGui, EditingEndClampsToTheLimitsOrTheDefault)
{
    ZQNumberComboBox box;
    box.setMinValue(300);
    box.setDefaultValue(1200);
    box.setMaxValue(5000);
    // A number outside 300 to 5000 moves to the nearer limit and gains a K, and text that is no
    // number becomes the default. A number within the limits, both ends included, stays as typed,
    // so "800" gets no K.
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {
        {"99999K", "5000K"},
        {"99999", "5000K"},
        {"99999999999999999999K", "5000K"},   // beyond the integer range: above the maximum
        {"-99999999999999999999", "300K"},
        {"100K", "300K"},
        {"abc", "1200K"},
        {"", "1200K"},
        {"12x", "1200K"},
        {"800", "800"},
        {"800K", "800K"},
        {"5000K", "5000K"},
        {"300", "300"},
    };
    box.show();
    // The box has to be on screen before focus and key events can be relied on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    for (const auto &c : cases) {
        // Each text takes two routes, the direct call and real typing, and both must give the same
        // result.
        EXPECT_EQ(box.clampedText(QString::fromLatin1(c.typed)), QString::fromLatin1(c.shown)) << c.typed;
        // Typed and ended with Return, as a person does.
        box.lineEdit()->clear();
        box.lineEdit()->setFocus();
        // Key clicks add to what the field holds, hence the clearing first. For the empty row
        // nothing is typed, and Return alone must bring up 1200K.
        QTest::keyClicks(box.lineEdit(), QString::fromLatin1(c.typed));
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        EXPECT_EQ(box.currentText(), QString::fromLatin1(c.shown)) << c.typed;
    }
    int value = 0;
    // A leading blank is accepted, but a trailing one, tested below, is not.
    EXPECT_TRUE(ZQNumberComboBox::isNumeric(QStringLiteral(" 42"), &value));
    EXPECT_EQ(value, 42);
    // 4294967296 is 2 to the power of 32 and would wrap to 0 in 32 bits. It must stop at INT_MAX
    // and still count as numeric, so that a huge bitrate clamps to the maximum and not to the
    // default.
    EXPECT_TRUE(ZQNumberComboBox::isNumeric(QStringLiteral("4294967296"), &value));
    EXPECT_EQ(value, INT_MAX);
    EXPECT_FALSE(ZQNumberComboBox::isNumeric(QStringLiteral("42 "), &value));
    EXPECT_FALSE(ZQNumberComboBox::isNumeric(QStringLiteral("-"), &value));
}

TEST(UXDigitalNumberFormaterGui, AcceptsAtMostFourDigits)
{
    UXDigitalNumberFormater formater;
    // Empty text is Intermediate and not Invalid, so a field can be cleared while editing. The
    // last row is an Arabic-Indic digit one: being a Unicode digit is not enough, only 0 to 9
    // pass.
    const struct {
        const char *text;
        QValidator::State state;
    } cases[] = {
        {"0", QValidator::Acceptable},    {"1920", QValidator::Acceptable}, {"9999", QValidator::Acceptable},
        {"", QValidator::Intermediate},   {"12345", QValidator::Invalid},   {"12a", QValidator::Invalid},
        {"-1", QValidator::Invalid},      {"1 2", QValidator::Invalid},     {"\u0661", QValidator::Invalid},
    };
    for (const auto &c : cases) {
        // The validator takes its text and position by non-const reference, so both need to be
        // variables.
        QString text = QString::fromUtf8(c.text);
        int pos = 0;
        EXPECT_EQ(formater.validate(text, pos), c.state) << c.text;
    }
    // In a field: a fifth digit and a letter are refused.
    QLineEdit field;
    field.setValidator(&formater);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    // After "12" the letter would make "12a" and is dropped, 3 and 4 complete "1234", and 5 would
    // be a fifth digit and is dropped too.
    QTest::keyClicks(&field, QStringLiteral("12a345"));
    EXPECT_EQ(field.text(), QStringLiteral("1234"));

    EXPECT_EQ(UXDigitalNumberFormater::stringForObjectValue(640), QStringLiteral("640"));
    EXPECT_EQ(UXDigitalNumberFormater::getObjectValueForString(QStringLiteral("360")), 360);
    QString error;
    EXPECT_FALSE(UXDigitalNumberFormater::getObjectValueForString(QString(), &error));
    // The two blanks in a row are where the message inserts the empty input.
    EXPECT_EQ(error, QStringLiteral("Couldn't convert  to int"));
}

TEST(ZQProfileButtonGui, TriangleSitsTwentyPointsFromTheRightEnd)
{
    // The base runs from x 80, which is 100 less 20, to x 86 at y 10, and the tip is at (83, 16).
    // With y growing downwards, the triangle points down.
    EXPECT_EQ(ZQProfileButton::triangleForSize(QSizeF(100, 26)),
              QPolygonF({QPointF(83, 16), QPointF(80, 10), QPointF(86, 10)}));
    ZQProfileButton button(QStringLiteral("Profile"));
    // At a width of 120 the same rule puts the base at x 100 to 106 and the tip at x 103, so pixel
    // (103, 12) lies well inside the fill. Pixels match widget points only at a device pixel ratio
    // of 1.
    button.resize(120, 26);
    const QImage image = button.grab().toImage();
    // The triangle's middle is dark gray whatever the style draws beneath.
    EXPECT_EQ(image.pixelColor(103, 12), QColor(Qt::darkGray));
}

TEST(ZQProfileControllerValues, BitrateTextsCompareByValueAndCompleteWithK)
{
    // Compared as text, "800K" would sort after "1200K", so the order must come from the numbers.
    // The next check shows that a missing K makes no difference.
    EXPECT_EQ(ZQProfileController::KWCompareBitrateValues("800K", "1200K"), -1);
    EXPECT_EQ(ZQProfileController::KWCompareBitrateValues("1200K", "1200"), 0);
    EXPECT_EQ(ZQProfileController::KWCompareBitrateValues("1600K", "1200K"), 1);
    EXPECT_EQ(ZQProfileController::comboBoxCompletedString("800"), QStringLiteral("800K"));
    // Completing a text that already ends in K leaves it alone, so the call can be repeated.
    EXPECT_EQ(ZQProfileController::comboBoxCompletedString("800K"), QStringLiteral("800K"));
}

} // namespace
