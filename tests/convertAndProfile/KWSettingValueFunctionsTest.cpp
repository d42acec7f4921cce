// The functions on profile setting values: "keep origin", aspect options and sizes.

#include "convertAndProfile/KWVideoConvertManager.h"

#include <gtest/gtest.h>

namespace {

// A null text in the case tables below.
const char *const kNil = nullptr;

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

TEST(KWSettingValueFunctionsTest, KeepOriginTestsDifferInLetterCaseAndNil)
{
    const struct {
        const char *value;
        bool exact;
        bool orNil;
    } cases[] = {
        {"keep origin", true, true},
        {"Keep Origin", false, true},
        {"KEEP ORIGIN", false, true},
        {kNil, false, true},
        {"", false, false},
        {"keep origin ", false, false},
        {"keeporigin", false, false},
        {"1280x720", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KWIsKeepOrigin(text(c.value)), c.exact) << (c.value ? c.value : "nil");
        EXPECT_EQ(KWIsKeepOriginOrNil(text(c.value)), c.orNil) << (c.value ? c.value : "nil");
    }
}

TEST(KWSettingValueFunctionsTest, KeepOriginOrNumberFormatsTheNumberOnlyForKeepOrigin)
{
    EXPECT_EQ(KWKeepOriginOrNumber(QStringLiteral("keep origin"), 29.97), QStringLiteral("29.97"));
    EXPECT_EQ(KWKeepOriginOrNumber(QStringLiteral("keep origin"), 25), QStringLiteral("25.00"));
    // Rounded as the C library rounds: half to even on the exact binary value.
    EXPECT_EQ(KWKeepOriginOrNumber(QStringLiteral("keep origin"), 0.125), QStringLiteral("0.12"));
    EXPECT_EQ(KWKeepOriginOrNumber(QStringLiteral("Keep Origin"), 25), QStringLiteral("Keep Origin"));
    EXPECT_EQ(KWKeepOriginOrNumber(QStringLiteral("720"), 25), QStringLiteral("720"));
    EXPECT_TRUE(KWKeepOriginOrNumber(QString(), 25).isNull());
}

TEST(KWSettingValueFunctionsTest, AspectRatioTextReplacesXAndDropsADivisorOfOne)
{
    const struct {
        const char *aspect;
        const char *separator;
        const char *expected;
    } cases[] = {
        {"4x3", ":", "4:3"},
        {"16x9", ":", "16:9"},
        {"2.35x1", ":", "2.35"},
        {"1x1", ":", "1"},
        {"4x3", "/", "4/3"},
        {"16:9", ":", "16:9"},        // already separated
        {"2.35:1", ":", "2.35"},
        {"4x1.5", ":", "4"},          // the divisor's integer value is 1
        {"4x3x1", ":", "4:3:1"},      // three parts stay as they are
        {"keep origin", ":", "keep origin"},
        {"", ":", ""},
        {"4x3", "", "43"},            // an empty separator splits nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(KWAspectRatioText(text(c.aspect), text(c.separator)), text(c.expected))
            << c.aspect << " with \"" << c.separator << '"';
    EXPECT_TRUE(KWAspectRatioText(QString(), QStringLiteral(":")).isNull());
}

TEST(KWSettingValueFunctionsTest, SizesFromResolutionTexts)
{
    const struct {
        const char *resolution;
        QSizeF fromResolution;      // default 320 x 240
        QSizeF keepingOrigin;       // source 640 x 480
    } cases[] = {
        {"1280x720", {1280, 720}, {1280, 720}},
        {"1280X720", {1280, 720}, {1280, 720}},   // read lower-cased
        {"keep origin", {320, 240}, {640, 480}},
        {"Keep Origin", {320, 240}, {640, 480}},
        {"1280x720x1", {320, 240}, {1, 1}},
        {"1280*720", {320, 240}, {1, 1}},
        {"", {320, 240}, {1, 1}},
        {kNil, {320, 240}, {1, 1}},
        {"x720", {0, 720}, {0, 720}},             // an empty part has the integer value 0
        {" 720 x 576p", {720, 576}, {720, 576}},  // leading integers
    };
    for (const auto &c : cases) {
        const char *label = c.resolution ? c.resolution : "nil";
        EXPECT_EQ(KWSizeFromResolution(text(c.resolution), 320, 240), c.fromResolution) << label;
        EXPECT_EQ(KWSizeFromResolutionKeepingOrigin(text(c.resolution), 640, 480), c.keepingOrigin) << label;
    }
}

} // namespace
