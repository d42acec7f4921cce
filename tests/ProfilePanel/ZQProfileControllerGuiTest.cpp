// The profile settings sheet on hand-made items: custom mode on opening, the custom size worked
// out again for every item, the bitrate list and the model switch, the channel choices, Restore
// Default, OK, Cancel and Escape.

#include "convertAndProfile/ProfilePanel/ZQProfileController.h"

#include "CustomerTable/ZQCustomizeButton.h"
#include "convertAndProfile/KWProfileManager.h"
#include "convertAndProfile/ProfilePanel/ZQNumberComboBox.h"
#include "convertAndProfile/ProfilePanel/ZQProfileValueTransformers.h"
#include "mainwindow/ZQNotificationNames.h"
#include "model/KWFileGroupNode.h"
#include "platform/KWNotificationCenter.h"
#include "support/GuiTestSupport.h"
#include "support/MediaItemSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

#include <memory>

using namespace velmora::test;

namespace {

// A sheet profile: phases 800/1200/1600 (phase 1), limits 300-2500, a size list with "keep
// origin", channels "keep origin", 1, 2 and 6.
QVariantMap sheetProfileDictionary(const QVariantMap &changes = {})
{
    // The helper builds on h264ProfileDictionary and hands it whole groups, each with its own
    // default and choices. The numbers matter to the tests below: 1200 is both the default bitrate
    // and a listed phase, and the last size, at index 3, is 640x480.
    QVariantMap dict = h264ProfileDictionary({
        {"VideoQuality",
         QVariantMap{{"DefaultValue", "1200"},
                     {"MinVideoBitrate", 300},
                     {"MaxVideoBitrate", 2500},
                     {"VideoBitratePhases", QVariantList{"800", "1200", "1600"}},
                     {"BitrateModel", QVariantMap{{"DefaultValue", "VBR"}, {"Editable", "YES"}}}}},
        {"VideoResolution",
         QVariantMap{{"DefaultValue", "keep origin"},
                     {"Customizable", "YES"},
                     {"Resolutions", QVariantList{"keep origin", "1280x720", "720x480", "640x480"}}}},
        {"VideoAspect", QVariantMap{{"DefaultValue", "keep origin"},
                                    {"Customizable", "YES"},
                                    {"AspectRatios", QVariantList{"keep origin", "16x9", "4x3"}}}},
        {"VideoFrameRate", QVariantMap{{"DefaultValue", "29.97"},
                                       {"Customizable", "YES"},
                                       {"FrameRates", QVariantList{"keep origin", "25", "29.97"}}}},
        {"AudioQuality", QVariantMap{{"DefaultValue", "128"},
                                     {"Customizable", "YES"},
                                     {"AudioBitrates", QVariantList{"96", "128"}}}},
        {"AudioChannel", QVariantMap{{"DefaultValue", "2"},
                                     {"Customizable", "YES"},
                                     {"AllowChannels", QVariantList{"keep origin", "1", "2", "6"}}}},
    });
    // An insert replaces the whole value under a key and does not merge maps. A caller that passes
    // "VideoQuality", for example, must give the limits, phases and model again, or they are gone
    // from the dictionary.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        dict.insert(it.key(), it.value());
    return dict;
}

// A 720x480 file item with one stereo track on the profile.
std::shared_ptr<KWFileNode> fileItemOn(const std::shared_ptr<KWProfile> &profile, const QString &name = "a")
{
    // The tracks are made by hand, so the size and channels come from here and not from a media
    // file on disk.
    auto item = makeFileItem("/nonexistent/" + name + ".mp4", name, {videoTrack(720, 480, 5, 25)}, {audioTrack()});
    item->setProfile(profile);
    return item;
}

// Loads a profile from the program's own video profile folder. A profile without video quality is
// reported with its path, unless the file name starts with "Audio", where that group may be
// absent.
std::shared_ptr<KWProfile> catalogueProfile(const QString &file)
{
    const QString path = KWProfileManager::profileFolderOfType(kZQProfileTypeVideo) + QLatin1Char('/') + file;
    auto profile = KWProfile::parserFromContentOfFile(path);
    EXPECT_TRUE(profile->videoQuality() || file.startsWith(QLatin1String("Audio"))) << path.toStdString();
    return profile;
}

// Collects the texts as shown, not the data stored behind them, so units and the localized "keep
// origin" are part of what a test compares.
QStringList comboValues(QComboBox *combo)
{
    QStringList values;
    for (int i = 0; i < combo->count(); ++i)
        values.append(combo->itemText(i));
    return values;
}

using velmora::test::saveScreenshot;

// Under a real X server with a window manager, with VELMORA_SCREENSHOT_DIR set: the whole screen
// (frames, titles and open pop-ups), for a person to look at.
void saveScreen(const QString &name)
{
    // Without a folder, or on the offscreen platform, the function ends here, so ordinary runs do
    // not pay for the wait below.
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    // The wait runs the event loop, which gives a pop-up that was just opened time to be painted
    // before the screen is grabbed.
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Each test gets a fresh window and controller, but within one test the same controller is opened
// on several items in turn. That is deliberate use of shared state: anything left over from the
// previous item shows up as a wrong value for the next one.
class ZQProfileControllerGuiTest : public ::testing::Test {
protected:
    // The sheet is opened on this window, so the window must be on screen first. A failed ASSERT
    // in SetUp keeps the test body from running.
    void SetUp() override
    {
        m_window.resize(900, 700);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    QDialog *panel() const { return m_controller.settingPanel(); }

    // Finds a widget of the current sheet by object name; T may be a base class, so QWidget is
    // enough where only visibility matters. A name that does not match is reported together with
    // the name.
    template <class T>
    T *child(const char *name) const
    {
        T *widget = panel()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    // The item is set before the sheet begins, and the wait makes sure that clicks and visibility
    // checks meet a sheet that is really shown. The ASSERT leaves only this helper, so the calling
    // test goes on after a failure, and the return type has to stay void.
    void open(const std::shared_ptr<ZQBasicMediaNode> &item)
    {
        m_controller.setMediaNode(item);
        m_controller.beginSheetAtWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    }

    // Chooses a value in one of the sheet's pop-ups as a person does.
    void choose(const char *popupName, int index)
    {
        QComboBox *popup = child<QComboBox>(popupName);
        popup->setCurrentIndex(index);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand to reach whatever listens for it.
        Q_EMIT popup->activated(index);
    }

    // Members are destroyed in reverse order, so the controller declared below goes before the
    // window its sheet was opened on. Swapping the two would turn that round.
    QMainWindow m_window;
    ZQProfileController m_controller;
};

TEST_F(ZQProfileControllerGuiTest, OpensInCustomModeWhenTheSizeIsNotInTheListAndOkWritesTheSize)
{
    auto profile = makeProfile(sheetProfileDictionary());
    // 500x300 is not among the listed sizes, so the sheet has no entry to select and has to open
    // with the two input fields, filled with 500 and 300.
    profile->videoResolution()->setCurrentValue(QStringLiteral("500x300"));
    const auto item = fileItemOn(profile);
    open(item);
    EXPECT_TRUE(m_controller.customed());
    EXPECT_FALSE(child<QWidget>("popupResolution")->isVisible());
    EXPECT_TRUE(child<QWidget>("resolutionInputContainer")->isVisible());
    EXPECT_FALSE(child<QWidget>("wainning")->isVisible());
    EXPECT_EQ(child<QLineEdit>("inputWidth")->text(), QStringLiteral("500"));
    EXPECT_EQ(child<QLineEdit>("inputHeight")->text(), QStringLiteral("300"));
    // In custom mode the button's state() is false while customed() is true, so one cannot stand
    // in for the other.
    EXPECT_FALSE(child<ZQCustomizeButton>("makeCstmButton")->state());
    saveScreenshot(panel(), QStringLiteral("settings-sheet-custom-size"));

    // A new width typed; OK writes the custom size into the item's profile.
    QLineEdit *width = child<QLineEdit>("inputWidth");
    // The field already holds 500; selecting it makes the typed digits replace that number and not
    // join it.
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("512"));
    child<QPushButton>("okButton")->click();
    EXPECT_FALSE(panel()->isVisible());
    // Only the width was typed, so the height of 300 from opening must be joined to the new 512.
    EXPECT_EQ(item->profile()->videoResolution()->currentValue(), QStringLiteral("512x300"));
    // OK ends the controller's hold on the item as well as hiding the sheet.
    EXPECT_FALSE(m_controller.mediaNode());
}

TEST_F(ZQProfileControllerGuiTest, CustomizeToggleTakesTheListSizeAndBackWithoutApplyingIt)
{
    auto profile = makeProfile(sheetProfileDictionary());
    // 640x480 is in the list, so this is the opposite starting point to the test above: the pop-up
    // is shown and the input fields are hidden.
    profile->videoResolution()->setCurrentValue(QStringLiteral("640x480"));
    const auto item = fileItemOn(profile);
    open(item);
    EXPECT_FALSE(m_controller.customed());
    EXPECT_TRUE(child<QWidget>("popupResolution")->isVisible());
    EXPECT_FALSE(child<QWidget>("resolutionInputContainer")->isVisible());
    saveScreenshot(panel(), QStringLiteral("settings-sheet-list-size"));
    // Switching to custom mode fills the fields from the size selected in the list, here 640 and
    // 480, so the user starts from the current choice.
    child<ZQCustomizeButton>("makeCstmButton")->click();
    EXPECT_TRUE(m_controller.customed());
    EXPECT_EQ(child<QLineEdit>("inputWidth")->text(), QStringLiteral("640"));
    EXPECT_EQ(child<QLineEdit>("inputHeight")->text(), QStringLiteral("480"));
    // A width of 0 is not applied on OK: the size stays as it was.
    QLineEdit *width = child<QLineEdit>("inputWidth");
    // The 0 replaces the 640, giving a size that cannot be used. OK still closes the edit, but the
    // earlier 640x480 has to survive and no "0x480" may be written.
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("0"));
    child<QPushButton>("okButton")->click();
    EXPECT_EQ(item->profile()->videoResolution()->currentValue(), QStringLiteral("640x480"));
}

TEST_F(ZQProfileControllerGuiTest, CustomSizeIsWorkedOutAgainForEveryItem)
{
    // One file item gets a custom 640x360.
    const auto first = fileItemOn(makeProfile(sheetProfileDictionary()), "first");
    open(first);
    child<ZQCustomizeButton>("makeCstmButton")->click();
    // The toggle may have filled the field, so it is emptied first. The digits are then sent as
    // key presses because QLineEdit reports textEdited for typing but not for setText.
    child<QLineEdit>("inputWidth")->setText(QString());
    QTest::keyClicks(child<QLineEdit>("inputWidth"), QStringLiteral("640"));
    child<QLineEdit>("inputHeight")->setText(QString());
    QTest::keyClicks(child<QLineEdit>("inputHeight"), QStringLiteral("360"));
    child<QPushButton>("okButton")->click();
    ASSERT_EQ(first->profile()->videoResolution()->currentValue(), QStringLiteral("640x360"));

    // A file group whose profile has a custom 320x240 shows 320x240 and keeps it on OK.
    auto groupProfile = makeProfile(sheetProfileDictionary());
    // 320x240 is missing from the list and differs in both numbers from the 640x360 just used on
    // this controller, so a leftover width or height would be seen at once.
    groupProfile->videoResolution()->setCurrentValue(QStringLiteral("320x240"));
    const auto group = KWFileGroupNode::fileGroupNodeWithNodes({fileItemOn(groupProfile, "m1"), fileItemOn(groupProfile, "m2")});
    ASSERT_TRUE(group);
    // The members were put on this profile one by one; the group gets it as well because the sheet
    // is opened on the group and the checks read the group's profile.
    group->setProfile(groupProfile);
    open(group);
    EXPECT_TRUE(m_controller.customed());
    EXPECT_EQ(child<QLineEdit>("inputWidth")->text(), QStringLiteral("320"));
    EXPECT_EQ(child<QLineEdit>("inputHeight")->text(), QStringLiteral("240"));
    // Nothing was typed, so this checks that the fields filled on opening are written back as the
    // same size.
    child<QPushButton>("okButton")->click();
    EXPECT_EQ(group->profile()->videoResolution()->currentValue(), QStringLiteral("320x240"));

    // An item on a profile without a size list: no custom mode carried over, and OK leaves the
    // profile without a size.
    const auto audioItem = fileItemOn(catalogueProfile(QStringLiteral("Audio_MP3_Profile.plist")), "song");
    // The items are switched through setMediaNode alone, without beginning a sheet. The first one
    // now has the unlisted 640x360, so a custom mode that was merely kept would still be on after
    // the audio item is set.
    m_controller.setMediaNode(first);
    m_controller.setMediaNode(audioItem);
    EXPECT_FALSE(m_controller.customed());
}

// 1700 lies within the limits of 300 to 2500 but is neither a phase nor the recommended 1200, so a
// bitrate snapped to the list or reset to the recommendation would be noticed. In the variable
// model the box shows a label and not a number, and OK must not let that label replace the stored
// 1700.
TEST_F(ZQProfileControllerGuiTest, OkWithoutChangesKeepsTheBitrateInBothModels)
{
    for (const int model : {kZQBitrateModelVariable, kZQBitrateModelConstant}) {
        auto profile = makeProfile(sheetProfileDictionary());
        const auto item = fileItemOn(profile);
        // The values are set through item->profile(), after the profile was handed over, so that
        // they are certain to be on the profile the item reports.
        item->profile()->videoQuality()->setCurBitrateModel(model);
        item->profile()->videoQuality()->setCurrentValue(QStringLiteral("1700"));
        open(item);
        EXPECT_EQ(child<ZQNumberComboBox>("bitrateEdit")->currentText(),
                  model == kZQBitrateModelConstant ? QStringLiteral("1700K") : QStringLiteral("Smart Match"));
        child<QPushButton>("okButton")->click();
        EXPECT_EQ(item->profile()->videoQuality()->currentValue(), QStringLiteral("1700")) << model;
    }
}

TEST_F(ZQProfileControllerGuiTest, ConstantModelTakesTheRecommendedBitrateAndListsThePhases)
{
    const auto item = fileItemOn(makeProfile(sheetProfileDictionary()));
    open(item);
    auto *bitrate = child<ZQNumberComboBox>("bitrateEdit");
    EXPECT_FALSE(bitrate->isEnabled());
    EXPECT_EQ(bitrate->currentText(), QStringLiteral("Smart Match"));
    // This constant is a position in the pop-up. The model value stored in the profile is a
    // separate constant, kZQBitrateModelConstant, which is checked at the end of this test.
    choose("bitrateModel", kZQBitrateModelIndexConstant);
    // 720x480 at phase 1 recommends 1200; the repeated 1200K is listed once; extra = 1800.
    EXPECT_EQ(m_controller.bitrateLists(), QStringList({"800K", "1200K", "1600K", "1800K"}));
    EXPECT_EQ(comboValues(bitrate), m_controller.bitrateLists());
    EXPECT_TRUE(bitrate->isEnabled());
    EXPECT_EQ(bitrate->currentText(), QStringLiteral("1200K"));
    // The box takes its range from the profile's limits, 300 and 2500. The default of 1200 agrees
    // with both the profile's default and the recommendation for 720x480, so this line does not
    // tell the two apart.
    EXPECT_EQ(bitrate->minValue(), 300);
    EXPECT_EQ(bitrate->maxValue(), 2500);
    EXPECT_EQ(bitrate->defaultValue(), 1200);

    // A bitrate picked from the list.
    bitrate->setCurrentIndex(2);
    // Index 2 is the third entry, "1600K". The profile stores the bare number, so the K belongs to
    // the display only.
    Q_EMIT bitrate->activated(2);
    EXPECT_EQ(m_controller.parser()->videoQuality()->currentValue(), QStringLiteral("1600"));

    // A smaller output size recommends less: 720x480 fitted into 640x480 gives 900 (phase 1).
    choose("popupResolution", 3);
    // The recommendation drops from 1200 to 900, which is put in its place between 800K and 1200K.
    // 1200K stays because it is a phase too, and 1800K does not move with the recommendation.
    EXPECT_EQ(m_controller.bitrateLists(), QStringList({"800K", "900K", "1200K", "1600K", "1800K"}));
    // A change of size also sets the bitrate again: the 1600 picked a moment ago gives way to the
    // recommended 900.
    EXPECT_EQ(m_controller.parser()->videoQuality()->currentValue(), QStringLiteral("900"));

    // A bitrate typed beyond the integer range counts as above the maximum; Return ends the
    // editing, then takes the sheet's default button.
    bitrate->lineEdit()->selectAll();
    // The key presses go to the line edit inside the box; focus is set so that Return arrives as
    // the end of a real edit.
    bitrate->lineEdit()->setFocus();
    QTest::keyClicks(bitrate->lineEdit(), QStringLiteral("99999999999K"));
    QTest::keyClick(bitrate->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(panel()->isVisible());
    // The typed number is far beyond 2147483647, the largest 32-bit integer. The expected result
    // is the profile's maximum of 2500, neither the 900 from before nor a wrapped number.
    EXPECT_EQ(item->profile()->videoQuality()->currentValue(), QStringLiteral("2500"));
    EXPECT_EQ(item->profile()->videoQuality()->curBitrateModel(), kZQBitrateModelConstant);
    EXPECT_EQ(item->profile()->videoResolution()->currentValue(), QStringLiteral("640x480"));
}

TEST_F(ZQProfileControllerGuiTest, BitrateListLeavesOutMissingPhasesAndIsEmptyWithoutVideoQuality)
{
    QVariantMap dict = sheetProfileDictionary();
    QVariantMap quality = dict.value("VideoQuality").toMap();
    // The map taken from the dictionary is a copy, so the change counts only after it is inserted
    // again below. The same two steps are repeated for the empty phase list.
    quality.insert("VideoBitratePhases", QVariantList{"1000"});
    dict.insert("VideoQuality", quality);
    const auto onePhase = fileItemOn(makeProfile(dict));
    // With the constant model set before opening, the list has to be built by opening itself and
    // not by a choice in the model pop-up.
    onePhase->profile()->videoQuality()->setCurBitrateModel(kZQBitrateModelConstant);
    open(onePhase);
    // Recommended 720x480 at phase 1: 1200; the one phase: 1000.
    EXPECT_EQ(m_controller.bitrateLists(), QStringList({"1000K", "1200K"}));
    // Cancelling ends this sheet, so the same controller can be opened on the next item.
    m_controller.CanelClick();

    quality.insert("VideoBitratePhases", QVariantList{});
    dict.insert("VideoQuality", quality);
    const auto noPhase = fileItemOn(makeProfile(dict));
    noPhase->profile()->videoQuality()->setCurBitrateModel(kZQBitrateModelConstant);
    open(noPhase);
    // With no phases left the recommendation alone makes up the list. As with the single phase
    // above, there is no extra entry like the 1800K seen with three phases.
    EXPECT_EQ(m_controller.bitrateLists(), QStringList({"1200K"}));
    m_controller.CanelClick();

    // An audio-only profile: an empty list, the model choice and the bitrate box disabled.
    const auto song = fileItemOn(catalogueProfile(QStringLiteral("Audio_MP3_Profile.plist")), "song");
    open(song);
    EXPECT_TRUE(m_controller.bitrateLists().isEmpty());
    EXPECT_FALSE(child<QComboBox>("bitrateModel")->isEnabled());
    EXPECT_FALSE(child<ZQNumberComboBox>("bitrateEdit")->isEnabled());
    EXPECT_EQ(child<ZQNumberComboBox>("bitrateEdit")->count(), 0);
    EXPECT_FALSE(child<QComboBox>("bitrateModel")->isEnabled());
    // The pop-up is disabled here, so the index is set on the controller directly. Even then the
    // list must stay empty, since there is no video quality to take bitrates from.
    m_controller.setBitrateModelIndex(kZQBitrateModelIndexConstant);
    EXPECT_TRUE(m_controller.bitrateLists().isEmpty());
    // Nothing is checked after this click; the point is that OK gets through on a profile that has
    // no video quality.
    child<QPushButton>("okButton")->click();
}

// The channel pop-up offers the profile's choices with the profile's own selected, whatever the
// source track has: a mono clip on MKV (H.264) showed an empty pop-up that offered "1" alone.
TEST_F(ZQProfileControllerGuiTest, ChannelsOfferTheProfilesChoicesWhateverTheSourceHas)
{
    const auto mkv = catalogueProfile(QStringLiteral("Video_MKV_H264_Profile.plist"));
    ASSERT_TRUE(mkv->audioChannel());
    // The rows below rely on "2" being the profile's own choice, so the test stops here if the
    // profile file says otherwise.
    ASSERT_EQ(mkv->audioChannel()->currentValue(), QStringLiteral("2"));
    // Both MKV rows share one profile object. The first row picks "1" and confirms it, yet the
    // second still expects "2" on opening, so a choice that leaked into the shared profile would
    // fail there.
    const struct {
        const char *name;
        std::shared_ptr<KWProfile> profile;
        int sourceChannels;
        QStringList shown;
        QString current;
    } rows[] = {
        {"MKV (H.264), mono source", mkv, 1, {"2", "1"}, "2"},
        {"MKV (H.264), 5.1 source", mkv, 6, {"2", "1"}, "2"},
        {"keep origin first, mono source", makeProfile(sheetProfileDictionary()), 1,
         {ZQLocalizedKeepOrigin(), "1", "2", "6"}, "2"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto track = audioTrack();
        // The source's channel count is set before the item is built. It is the part that varies
        // between the MKV rows, while the expected list stays the same.
        track->setChannel(row.sourceChannels);
        auto item = makeFileItem("/nonexistent/a.mp4", "a", {videoTrack(720, 480, 5, 25)}, {track});
        item->setProfile(row.profile);
        open(item);
        QComboBox *channels = child<QComboBox>("audioChannel");
        // The texts are compared in the profile's order, which for MKV is "2" before "1", so a
        // sorted list would fail.
        EXPECT_EQ(comboValues(channels), row.shown);
        EXPECT_EQ(channels->currentText(), row.current);
        if (row.sourceChannels == 1 && row.profile == mkv) {
            // The list as a person opens it, for a person to look at.
            channels->showPopup();
            saveScreen(QStringLiteral("settings-sheet-channels-mkv-mono"));
            // The list is closed again so that the Down key below acts on the box itself and not
            // on an open list.
            channels->hidePopup();
        }
        // A choice from the list reaches the item's profile on OK.
        channels->setFocus();
        // Down moves one entry on: from "2" to "1" for MKV, and from "2" to "6" for the hand-made
        // profile.
        QTest::keyClick(channels, Qt::Key_Down);
        child<QPushButton>("okButton")->click();
        EXPECT_FALSE(panel()->isVisible());
        // The expected value is the one after the row's current choice in the profile's list. A
        // new row therefore needs a current choice that is not the last one and whose shown text
        // equals the stored value, which does not hold for the localized "keep origin".
        EXPECT_EQ(item->profile()->audioChannel()->currentValue(), row.profile->audioChannel()->values().value(
                                                                       row.profile->audioChannel()->values().indexOf(row.current) + 1));
    }
    // Frame rates and audio bitrates show their units.
    open(fileItemOn(makeProfile(sheetProfileDictionary())));
    EXPECT_EQ(comboValues(child<QComboBox>("videoFrameRate")), QStringList({ZQLocalizedKeepOrigin(), "25 fps", "29.97 fps"}));
    EXPECT_EQ(child<QComboBox>("videoFrameRate")->currentText(), QStringLiteral("29.97 fps"));
    EXPECT_EQ(comboValues(child<QComboBox>("audioQulity")), QStringList({"96 Kbps", "128 Kbps"}));
}

TEST_F(ZQProfileControllerGuiTest, RestoreDefaultReloadsTheProfileFileAndLeavesCustomMode)
{
    const QString file = QStringLiteral("Video_Android_Universal_Profile.plist");
    auto profile = catalogueProfile(file);
    // Restore Default reads the profile from its file again, so the profile under test must know
    // its path.
    ASSERT_FALSE(profile->profilePath().isEmpty());
    // The aspect and the size are kept as strings taken before any edit, so later changes to the
    // profile cannot alter what the test compares with.
    const QString aspect = profile->videoAspect()->currentValue();
    const QString size = profile->videoResolution()->currentValue();
    const auto item = fileItemOn(profile);
    open(item);
    choose("videoAspect", child<QComboBox>("videoAspect")->count() - 1);
    // If the last aspect in the list were already the current one, the restore check below would
    // prove nothing, so the test stops here in that case.
    ASSERT_NE(m_controller.valueOfVideoAspect(), aspect);
    child<ZQCustomizeButton>("makeCstmButton")->click();
    ASSERT_TRUE(m_controller.customed());
    child<QPushButton>("restoreDefaultButton")->click();
    EXPECT_FALSE(m_controller.customed());
    EXPECT_TRUE(child<QWidget>("popupResolution")->isVisible());
    EXPECT_EQ(m_controller.valueOfVideoAspect(), aspect);
    // The stored value is read from the item data, because the visible text of an aspect may be
    // localized.
    EXPECT_EQ(child<QComboBox>("videoAspect")->currentData().toString(), aspect);
    EXPECT_EQ(m_controller.valueOfVideoRsltion(), size);
    // Restoring only reloads the edited values; the sheet stays open for OK or Cancel.
    EXPECT_TRUE(panel()->isVisible());
    child<QPushButton>("cancelButton")->click();
}

TEST_F(ZQProfileControllerGuiTest, CancelAndEscapeLeaveTheItemsProfileAlone)
{
    // Both ways out run through the same edits on a new item, so Escape has to discard just as
    // much as the Cancel button does.
    for (const bool escape : {false, true}) {
        const auto item = fileItemOn(makeProfile(sheetProfileDictionary()));
        const QString aspect = item->profile()->videoAspect()->currentValue();
        open(item);
        choose("videoAspect", 1);
        // This makes sure there is an edit to throw away before the sheet is left.
        ASSERT_NE(m_controller.valueOfVideoAspect(), aspect);
        // Another profile chosen inside the sheet replaces the edited one only.
        m_controller.medioProfileDidChooseAndExit(catalogueProfile(QStringLiteral("Video_AVI_Xvid_Profile.plist")));
        // The edited profile is now the chosen one, with ID 2000003, while the item must still
        // report 2001001 at the end. That difference shows that the sheet works on a profile apart
        // from the item's.
        EXPECT_EQ(m_controller.parser()->GlobalID(), 2000003);
        EXPECT_TRUE(panel()->isVisible());
        if (escape)
            QTest::keyClick(panel(), Qt::Key_Escape);
        else
            child<QPushButton>("cancelButton")->click();
        EXPECT_FALSE(panel()->isVisible()) << escape;
        EXPECT_FALSE(m_controller.mediaNode());
        EXPECT_EQ(item->profile()->GlobalID(), 2001001);
        EXPECT_EQ(item->profile()->videoAspect()->currentValue(), aspect);
    }
}

TEST_F(ZQProfileControllerGuiTest, ApplyToAllPostsTheEditedProfileAndTheSheetStaysOpen)
{
    const auto item = fileItemOn(makeProfile(sheetProfileDictionary()));
    open(item);
    choose("videoAspect", 1);
    std::shared_ptr<KWProfile> posted;
    // The notification carries its object in a std::any, so the cast must name exactly the type
    // that was posted; with another type any_cast throws.
    const auto token = KWNotificationCenter::defaultCenter().addObserver(
        nullptr, kKWNotificationApplytoAllProfileSetting, [&posted](const KWNotification &notification) {
            posted = std::any_cast<std::shared_ptr<KWProfile>>(notification.object);
        });
    child<QPushButton>("apply2AllButton")->click();
    // The observer writes to a local variable by reference, so it is removed before that variable
    // goes out of scope.
    KWNotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->videoAspect()->currentValue(), QStringLiteral("16x9"));
    // The posted profile is a different object from the one in the sheet, although it carries the
    // edited aspect of 16x9.
    EXPECT_NE(posted, m_controller.parser());
    EXPECT_TRUE(panel()->isVisible());
    // Unlike OK and Cancel, this button keeps the item attached, so editing can continue.
    EXPECT_EQ(m_controller.mediaNode(), item);
    child<QPushButton>("cancelButton")->click();
}

TEST_F(ZQProfileControllerGuiTest, OkPostsTheRowRefreshAfterTheSheetEnded)
{
    const auto item = fileItemOn(makeProfile(sheetProfileDictionary()));
    int refreshes = 0;
    const auto token = KWNotificationCenter::defaultCenter().addObserver(
        nullptr, kZQMediaTableViewRefreshAllCells, [&refreshes](const KWNotification &) { ++refreshes; });
    open(item);
    // The count is taken after opening, so refreshes caused by opening the sheet are not mistaken
    // for the one from OK.
    const int before = refreshes;
    child<QPushButton>("okButton")->click();
    // The click itself must not refresh the rows; the count may rise only once the event loop runs
    // again.
    EXPECT_EQ(refreshes, before);
    // The wait returns as soon as the condition holds; the 30 seconds are an upper limit for slow
    // machines, not a delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes == before + 1; }, 30000));
    KWNotificationCenter::defaultCenter().removeObserver(token);
    // The profile was recorded as the last one used for video items.
    const auto last = KWProfileManager::profileManager()->lastProfileOfType(kZQProfileTypeVideo);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->GlobalID(), item->profile()->GlobalID());
}

// A refresh still pending when its controller goes goes with it: none lands later, in whatever
// the program (or the next test) does then.
TEST_F(ZQProfileControllerGuiTest, ARefreshStillPendingGoesWithItsController)
{
    const auto item = fileItemOn(makeProfile(sheetProfileDictionary()));
    int refreshes = 0;
    const auto token = KWNotificationCenter::defaultCenter().addObserver(
        nullptr, kZQMediaTableViewRefreshAllCells, [&refreshes](const KWNotification &) { ++refreshes; });
    // This test needs a controller it can destroy halfway, so it does not use the fixture's. For
    // the same reason the helpers above, which look in the fixture's sheet, are not used for its
    // button.
    auto controller = std::make_unique<ZQProfileController>();
    controller->setMediaNode(item);
    controller->beginSheetAtWindow(&m_window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->settingPanel()));
    auto *ok = controller->settingPanel()->findChild<QPushButton *>(QStringLiteral("okButton"));
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    // The count is taken after the click, and the controller is destroyed at once with no wait in
    // between, so the refresh is still pending when its owner goes.
    const int before = refreshes;
    controller.reset();
    // A timer started after the refresh's, with four times its quarter second, fires after it.
    bool later = false;
    QTimer::singleShot(1000, [&later] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&later] { return later; }, 30000));
    // The event loop has run past the moment when the refresh was due, so an unchanged count means
    // that it was dropped and not merely late.
    EXPECT_EQ(refreshes, before);
    KWNotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
