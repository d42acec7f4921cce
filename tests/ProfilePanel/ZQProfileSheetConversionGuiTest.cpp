// A size and a bitrate set through the settings sheet reach the encoder: a generated movie on
// the catalogue's H.264 MP4 profile, with a custom 320x240 and a constant 500K typed into the
// sheet, converts to a 320x240 file and the argument vector carries the bitrate.

#include "convertAndProfile/ProfilePanel/ZQProfileController.h"

#include "CustomerTable/ZQCustomizeButton.h"
#include "convertAndProfile/ConvertManagerTestSupport.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/ZQNumberComboBox.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

using namespace velmora::test;

namespace {

// "WxH" of the first video stream, by ffprobe.
QString probedSize(const QString &path)
{
    // The csv options set "x" as the separator and leave out the section name, so width and height
    // come out directly as "320x240".
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=width,height"), QStringLiteral("-of"),
                                            QStringLiteral("csv=s=x:p=0"), path});
    // If ffprobe can't start or prints nothing, the result is an empty text, which then fails the
    // size comparison in the caller.
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

TEST(ZQProfileSheetConversionGuiTest, CustomSizeAndConstantBitrateFromTheSheetReachTheEncoder)
{
    // The test later searches the log, so it begins without a shared logger left by an earlier
    // test.
    KWLogger::discardSharedLoggerForTesting();
    const QString output = makeTempDir();
    setManagerSettings(output);

    auto profile = KWProfile::parserFromContentOfFile(KWProfileManager::profileFolderOfType(kZQProfileTypeVideo)
                                                      + QStringLiteral("/Video_MP4_H264_Profile.plist"));
    ASSERT_TRUE(profile->videoQuality());
    // The bitrate box clamps to its limits when editing ends. If 500 lay outside the profile's
    // range, the typed value would be changed, so this is checked up front.
    ASSERT_LE(profile->videoQuality()->minVideoBitrate(), 500);
    ASSERT_GE(profile->videoQuality()->maxVideoBitrate(), 500);
    const auto item = KWFileNode::fileNodeWithFile(fixturePath(QStringLiteral("media/small.mp4")));
    ASSERT_TRUE(item);
    item->setProfile(profile);

    QMainWindow window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ZQProfileController controller;
    controller.setMediaNode(item);
    controller.beginSheetAtWindow(&window);
    QDialog *panel = controller.settingPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));

    panel->findChild<ZQCustomizeButton *>(QStringLiteral("makeCstmButton"))->click();
    for (const auto &[name, text] : {std::pair{"inputWidth", "320"}, std::pair{"inputHeight", "240"}}) {
        auto *field = panel->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_TRUE(field);
        // Selecting everything makes the typed digits replace the text in the field instead of
        // joining it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    auto *model = panel->findChild<QComboBox *>(QStringLiteral("bitrateModel"));
    model->setCurrentIndex(kZQBitrateModelIndexConstant);
    // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the test
    // sends it by hand. The bitrate box must then be enabled.
    Q_EMIT model->activated(kZQBitrateModelIndexConstant);
    auto *bitrate = panel->findChild<ZQNumberComboBox *>(QStringLiteral("bitrateEdit"));
    ASSERT_TRUE(bitrate->isEnabled());
    bitrate->lineEdit()->setFocus();
    bitrate->lineEdit()->selectAll();
    QTest::keyClicks(bitrate->lineEdit(), QStringLiteral("500K"));
    // Return ends the editing, as it would for a person, before OK is clicked.
    QTest::keyClick(bitrate->lineEdit(), Qt::Key_Return);
    panel->findChild<QPushButton *>(QStringLiteral("okButton"))->click();

    ASSERT_EQ(item->profile()->videoResolution()->currentValue(), QStringLiteral("320x240"));
    // The sheet shows "500K" but the profile stores the bare number.
    ASSERT_EQ(item->profile()->videoQuality()->currentValue(), QStringLiteral("500"));
    ASSERT_EQ(item->profile()->videoQuality()->curBitrateModel(), kZQBitrateModelConstant);

    const QString run = KWTemporaryFolder::createRunFolder();
    ASSERT_FALSE(run.isEmpty());
    // The order matters: the run begins on an existing folder, the conversion happens inside it,
    // and the folder is removed only after the run has ended. The result is asserted after that,
    // so a failed conversion still gets cleaned up.
    KWVideoConverterBeginRun(run);
    const int result = KWVideoConverterStart(item, 0, nullptr, nullptr);
    KWVideoConverterEndRun();
    KWTemporaryFolder::removeFolder(run);
    const QString log = logText();
    ASSERT_EQ(result, kKWVideoConverterSucceeded) << log.toStdString();
    EXPECT_EQ(probedSize(item->outputName()), QStringLiteral("320x240"));
    // The pattern stays within one log line. Between "-b:v" and its value it allows any run of
    // non-word characters, such as quotes, commas or blanks, and it expects a small k.
    const QRegularExpression vector(QStringLiteral("AVEncoder vector as given: [^\\n]*-b:v\\W+500k"));
    EXPECT_TRUE(vector.match(log).hasMatch()) << log.toStdString();
    KWLogger::discardSharedLoggerForTesting();
}

} // namespace
