#include "settings/KWSetting.h"

#include "Utilities/KWLog.h"
#include "Utilities/Utilities.h"
#include "platform/KWPropertyList.h"
#include "platform/KWUserDefaults.h"
#include "settings/KWAppSetting.h"
#include "settings/KWKeyedCoder.h"
#include "settings/KWMainWindowSetting.h"
#include "settings/KWScreenRecorderSetting.h"
#include "settings/KWSettingFolders.h"
#include "settings/ZQCameraRecorderSetting.h"
#include "settings/ZQVideoDownloadSetting.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <cstdlib>
#include <set>

using velmora::test::makeTempDir;
using velmora::test::readFile;

namespace {

// nil and "" must stay apart in comparisons, and QString treats them as equal.
QVariant text(const QString &value) { return value.isNull() ? QVariant() : QVariant(value); }

// Every field of the graph (but the install date and firstRun) by a readable name.
QVariantMap fieldsOf(const KWSetting &s)
{
    const auto &d = *s.downloadSetting();
    const auto &c = *s.cameraSetting();
    const auto &r = *s.screenRecordSetting();
    const auto &a = *s.appSetting();
    const auto &m = *s.mainWindowSetting();
    return {
        {"download.favFormat", text(d.favFormat())},
        {"download.favResolution", text(d.favResolution())},
        {"download.downloadTarget", text(d.downloadTarget())},
        {"download.proxyAddress", text(d.proxyAddress())},
        {"download.proxyPort", text(d.proxyPort())},
        {"download.volume", d.volume()},
        {"download.isFinishedOpenTarget", d.isFinishedOpenTarget()},
        {"download.isFinishedShutdown", d.isFinishedShutdown()},
        {"download.isSpeedLimited", d.isSpeedLimited()},
        {"download.isProxyEnabled", d.isProxyEnabled()},
        {"download.isAdd2ListOrCopy2iTunes", d.isAdd2ListOrCopy2iTunes()},
        {"download.donotShowQuitWarningAgain", d.donotShowQuitWarningAgain()},
        {"camera.volume", c.volume()},
        {"camera.isAutoAdd2ConvertList", c.isAutoAdd2ConvertList()},
        {"camera.isFinishedOpenIt", c.isFinishedOpenIt()},
        {"camera.isShowInFinder", c.isShowInFinder()},
        {"camera.defaultTargetPlace", text(c.defaultTargetPlace())},
        {"screen.sessionPresetIndex", r.sessionPresetIndex()},
        {"screen.maxFramerate", r.maxFramerate()},
        {"screen.targetFolder", text(r.targetFolder())},
        {"screen.countDown", r.countDown()},
        {"screen.captureMouse", r.captureMouse()},
        {"screen.openRecordMovie", r.openRecordMovie()},
        {"screen.addToConvertList", r.addToConvertList()},
        {"app.audioLanguage", text(a.audioLanguage())},
        {"app.snapshotDirectory", text(a.snapshotDirectory())},
        {"app.videoOutputDirectory", text(a.videoOutputDirectory())},
        {"app.isShutdowWhenDone", a.isShutdowWhenDone()},
        {"app.isOpenFolderWhenDone", a.isOpenFolderWhenDone()},
        {"app.isAdd2iTunesLib", a.isAdd2iTunesLib()},
        {"app.updateCheckMode", a.updateCheckMode()},
        {"main.highQuality", m.highQuality()},
        {"main.deinterlacing", m.deinterlacing()},
        {"main.safemode", m.safemode()},
        {"main.cpuCore", m.cpuCore()},
    };
}

QVariantMap withoutMainWindow(QVariantMap fields)
{
    for (auto it = fields.begin(); it != fields.end();)
        it = it.key().startsWith(QLatin1String("main.")) ? fields.erase(it) : std::next(it);
    return fields;
}

void storeArchive(const QVariantMap &root)
{
    KWUserDefaults::standardUserDefaults().setObject(
        kKWApplicationSettingKey, KWPropertyList::serialize(root, KWPropertyList::Format::Binary));
}

// A new process: the shared graph is loaded again from the user defaults.
std::shared_ptr<KWSetting> loadAfterRestart()
{
    KWSetting::discardSharedSettingForTesting();
    return KWSetting::shareSetting();
}

void expectAbout(const QDateTime &actual, const QDateTime &expected)
{
    EXPECT_LE(std::llabs(actual.secsTo(expected)), 5) << actual.toString(Qt::ISODate).toStdString();
}

class KWSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWSetting::discardSharedSettingForTesting();
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWApplicationSettingKey);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(KWSettingTest, FreshDefaultsAndValuesOfKeysMissingFromAnArchive)
{
    const QString movies = KWSettingMoviesFolder();
    const QString pictures = KWSettingPicturesFolder();
    EXPECT_TRUE(movies.endsWith(QLatin1String("/Zaz Iriva Vedizor")));
    EXPECT_EQ(movies, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Zaz Iriva Vedizor");

    struct Row { const char *field; QVariant fresh; QVariant absent; };
    const Row rows[] = {
        {"download.favFormat", "mp4", {}},
        {"download.favResolution", "480P", {}},
        {"download.downloadTarget", movies, {}},
        {"download.proxyAddress", "", {}},
        {"download.proxyPort", "8080", {}},
        {"download.volume", 20.0f, 0.0f},
        {"download.isFinishedOpenTarget", true, false},
        {"download.isFinishedShutdown", false, false},
        {"download.isSpeedLimited", false, false},
        {"download.isProxyEnabled", false, false},
        {"download.isAdd2ListOrCopy2iTunes", false, false},
        {"download.donotShowQuitWarningAgain", false, false},
        {"camera.volume", 0.5f, 0.0f},
        {"camera.isAutoAdd2ConvertList", false, false},
        {"camera.isFinishedOpenIt", true, false},
        {"camera.isShowInFinder", false, false},
        {"camera.defaultTargetPlace", movies, {}},
        {"screen.sessionPresetIndex", 2u, 0u},
        {"screen.maxFramerate", 10u, 0u},
        {"screen.targetFolder", movies, {}},
        {"screen.countDown", 3u, 0u},
        {"screen.captureMouse", true, false},
        {"screen.openRecordMovie", true, false},
        {"screen.addToConvertList", false, false},
        {"app.audioLanguage", "English", "English"},
        {"app.snapshotDirectory", pictures, pictures},
        {"app.videoOutputDirectory", movies, {}},
        {"app.isShutdowWhenDone", false, false},
        {"app.isOpenFolderWhenDone", true, false},
        {"app.isAdd2iTunesLib", false, false},
        {"app.updateCheckMode", 0, 0},
        // Never archived: a loaded graph always has the defaults.
        {"main.highQuality", false, false},
        {"main.deinterlacing", false, false},
        {"main.safemode", false, false},
        {"main.cpuCore", KWProcessorCount(), KWProcessorCount()},
    };

    // Each sub-object is present but empty, and the root lacks its install date.
    storeArchive({{"runningVersion", KWBundleShortVersion()},
                  {"downloadOption", QVariantMap()},
                  {"cameraSetting", QVariantMap()},
                  {"screenRecordSetting", QVariantMap()},
                  {"appSetting", QVariantMap()}});
    const auto loaded = loadAfterRestart();
    const QVariantMap fresh = fieldsOf(KWSetting());
    const QVariantMap absent = fieldsOf(*loaded);

    ASSERT_EQ(std::size(rows), size_t(fresh.size())) << "every field has a row";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(fresh.value(row.field), row.fresh);
        EXPECT_EQ(absent.value(row.field), row.absent);
    }
    EXPECT_FALSE(loaded->firstRun());
    expectAbout(loaded->appInstallDate(), QDateTime::currentDateTime().addSecs(-36000));
    EXPECT_TRUE(KWSetting().firstRun());
    expectAbout(KWSetting().appInstallDate(), QDateTime::currentDateTime());
}

TEST_F(KWSettingTest, MissingSubObjectsGetTheirClassDefaults)
{
    // With a sub-object present but lacking a key, that key reads as NO; without the sub-object
    // the class default (YES) applies.
    storeArchive({{"runningVersion", KWBundleShortVersion()},
                  {"downloadOption", QVariantMap{{"ZQV_favFormat", "webm"}}}});
    auto loaded = loadAfterRestart();
    EXPECT_EQ(loaded->downloadSetting()->favFormat(), "webm");
    EXPECT_FALSE(loaded->downloadSetting()->isFinishedOpenTarget());
    EXPECT_TRUE(loaded->appSetting()->isOpenFolderWhenDone());
    EXPECT_EQ(loaded->cameraSetting()->volume(), 0.5f);
    EXPECT_EQ(loaded->screenRecordSetting()->countDown(), 3u);
    EXPECT_NE(loaded->mainWindowSetting(), nullptr);
}

TEST_F(KWSettingTest, EditedValuesSurviveSaveAndRestart)
{
    const auto s = KWSetting::shareSetting();
    EXPECT_EQ(KWSetting::shareSetting(), s) << "one shared graph";
    const QDateTime installed = QDateTime::fromString("2015-03-04T05:06:07.250Z", Qt::ISODateWithMs);
    const QString folder = makeTempDir();
    const QString snapshots = makeTempDir();

    s->downloadSetting()->setFavFormat("flv");
    ASSERT_TRUE(s->save());   // overwritten by the second save below

    s->setAppInstallDate(installed);
    auto &d = *s->downloadSetting();
    d.setFavFormat("webm");
    d.setFavResolution("1080P");
    d.setDownloadTarget(folder + "/d");
    d.setProxyAddress("proxy.example");
    d.setProxyPort("3128");
    d.setVolume(0.75f);
    d.setIsFinishedOpenTarget(false);
    d.setIsFinishedShutdown(true);
    d.setIsSpeedLimited(true);
    d.setIsProxyEnabled(true);
    d.setIsAdd2ListOrCopy2iTunes(true);
    d.setDonotShowQuitWarningAgain(true);
    auto &c = *s->cameraSetting();
    c.setVolume(0.125f);
    c.setIsAutoAdd2ConvertList(true);
    c.setIsFinishedOpenIt(false);
    c.setIsShowInFinder(true);
    c.setDefaultTargetPlace(folder + "/c");
    auto &r = *s->screenRecordSetting();
    r.setSessionPresetIndex(4);
    r.setMaxFramerate(30);
    r.setTargetFolder(folder + "/r");
    r.setCountDown(5);
    r.setCaptureMouse(false);
    r.setOpenRecordMovie(false);
    r.setAddToConvertList(true);
    auto &a = *s->appSetting();
    a.setAudioLanguage("Deutsch");
    a.setSnapshotDirectory(snapshots);
    a.setVideoOutputDirectory(folder + "/a");
    a.setIsShutdowWhenDone(true);
    a.setIsOpenFolderWhenDone(false);
    a.setIsAdd2iTunesLib(true);
    a.setUpdateCheckMode(2);
    auto &m = *s->mainWindowSetting();
    m.setHighQuality(true);
    m.setDeinterlacing(true);
    m.setSafemode(true);
    m.setCpuCore(KWProcessorCount() + 1);
    const QVariantMap edited = withoutMainWindow(fieldsOf(*s));
    ASSERT_TRUE(s->save());

    const auto loaded = loadAfterRestart();
    ASSERT_NE(loaded, s);
    EXPECT_FALSE(loaded->firstRun());
    EXPECT_EQ(loaded->appInstallDate(), installed);
    const QVariantMap after = fieldsOf(*loaded);
    EXPECT_EQ(withoutMainWindow(after), edited);
    // Every archived field was really changed, so the comparison above covers them all.
    const QVariantMap defaults = fieldsOf(KWSetting());
    for (auto it = edited.constBegin(); it != edited.constEnd(); ++it)
        EXPECT_NE(it.value(), defaults.value(it.key())) << it.key().toStdString();
    // The engine options start from their defaults on every launch.
    for (const char *key : {"main.highQuality", "main.deinterlacing", "main.safemode", "main.cpuCore"})
        EXPECT_EQ(after.value(key), defaults.value(key)) << key;
}

TEST_F(KWSettingTest, ArchiveIsABinaryPropertyListWithTheStoredKeys)
{
    ASSERT_TRUE(KWSetting::shareSetting()->save());
    const QByteArray data = KWUserDefaults::standardUserDefaults().dataForKey("kApplicationSetting002");
    ASSERT_TRUE(data.startsWith("bplist00"));
    const QVariantMap root = KWPropertyList::parse(data).toMap();

    const auto keysOf = [](const QVariant &dictionary) {
        const QStringList keys = dictionary.toMap().keys();
        return std::set<QString>(keys.begin(), keys.end());
    };
    EXPECT_EQ(keysOf(root), (std::set<QString>{"runningVersion", "appInstallDate", "downloadOption",
                                               "cameraSetting", "screenRecordSetting", "appSetting"}));
    EXPECT_EQ(root.value("runningVersion"), KWBundleShortVersion());
    EXPECT_EQ(keysOf(root.value("downloadOption")),
              (std::set<QString>{"ZQV_favFormat", "ZQV_favResolution", "ZQV_downloadTarget", "ZQV_proxyAddress",
                                 "ZQV_proxyPort", "ZQV_isFinishedOpenTarget", "ZQV_isFinishedShutdown",
                                 "ZQV_isSpeedLimited", "ZQV_isProxyEnabled", "ZQV_isAdd2ListOrCopy2iTunes",
                                 "donotShowQuitWarningAgain", "ZQV_youtubeDownloadVolume"}));
    EXPECT_EQ(keysOf(root.value("cameraSetting")),
              (std::set<QString>{"ZQC_finish_and_show_finder", "ZQC_finish_and_open", "ZQC_volume_preview",
                                 "ZQC_auto_add_list", "ZQC_default_target_place"}));
    EXPECT_EQ(keysOf(root.value("screenRecordSetting")),
              (std::set<QString>{"sessionPresetIndex", "maxFramerate", "countDown", "targetFolder",
                                 "captureMouse", "openRecordMovie", "addToConvertList"}));
    EXPECT_EQ(keysOf(root.value("appSetting")),
              (std::set<QString>{"video_output_folder", "audioLanguage", "snapshotDirectory",
                                 "shutdown_when_done", "add_2_itunes_lib", "open_folder_when_done",
                                 "update_check_mode"}));
}

TEST_F(KWSettingTest, ValuesOfTheWrongTypeReadAsMissing)
{
    storeArchive({
        {"runningVersion", 1.5},
        {"appInstallDate", "yesterday"},
        {"downloadOption", QVariantMap{{"ZQV_favFormat", 5},
                                       {"ZQV_isSpeedLimited", "yes"},
                                       {"ZQV_youtubeDownloadVolume", "loud"},
                                       {"ZQV_proxyPort", "8118"}}},
        {"cameraSetting", QVariantList{1, 2}},
        {"screenRecordSetting", QVariantMap{{"sessionPresetIndex", -1},
                                            {"maxFramerate", 29.97},
                                            {"countDown", 7}}},
        {"appSetting", QVariantMap{{"audioLanguage", true},
                                   {"snapshotDirectory", 3},
                                   {"update_check_mode", QVariantMap()}}},
    });
    const auto loaded = loadAfterRestart();
    const QVariantMap f = fieldsOf(*loaded);

    EXPECT_TRUE(loaded->firstRun());
    expectAbout(loaded->appInstallDate(), QDateTime::currentDateTime().addSecs(-36000));
    EXPECT_EQ(f.value("download.favFormat"), QVariant());
    EXPECT_EQ(f.value("download.isSpeedLimited"), false);
    EXPECT_EQ(f.value("download.volume"), 0.0f);
    EXPECT_EQ(f.value("download.proxyPort"), "8118");
    // A camera "object" that is no dictionary leaves the class defaults.
    EXPECT_EQ(f.value("camera.volume"), 0.5f);
    EXPECT_EQ(f.value("screen.sessionPresetIndex"), 0u);
    EXPECT_EQ(f.value("screen.maxFramerate"), 0u);
    EXPECT_EQ(f.value("screen.countDown"), 7u);
    EXPECT_EQ(f.value("app.audioLanguage"), "English");
    EXPECT_EQ(f.value("app.snapshotDirectory"), KWSettingPicturesFolder());
    EXPECT_EQ(f.value("app.updateCheckMode"), 0);

    const QString log = QString::fromUtf8(readFile(KWCurrentLogFilePath()));
    EXPECT_TRUE(log.contains("ZQV_favFormat")) << log.toStdString();
    EXPECT_TRUE(log.contains("sessionPresetIndex")) << log.toStdString();
}

TEST_F(KWSettingTest, SnapshotFolderFallsBackWhenItNoLongerExists)
{
    const QString kept = makeTempDir();
    const QString gone = makeTempDir();
    QDir(gone).removeRecursively();
    for (const auto &[stored, expected] : {std::pair{kept, kept}, std::pair{gone, KWSettingPicturesFolder()}}) {
        storeArchive({{"appSetting", QVariantMap{{"snapshotDirectory", stored}}}});
        EXPECT_EQ(loadAfterRestart()->appSetting()->snapshotDirectory(), expected);
    }
}

TEST_F(KWSettingTest, DamagedArchiveGivesTheDefaults)
{
    const QVariantMap defaults = fieldsOf(KWSetting());
    const QVariant damaged[] = {
        QByteArray("not a property list"),
        QByteArray(),
        KWPropertyList::serialize(QVariantList{"runningVersion"}, KWPropertyList::Format::Binary),
        KWPropertyList::serialize(QVariantMap{{"runningVersion", KWBundleShortVersion()}},
                                  KWPropertyList::Format::Binary).left(20),
        QStringLiteral("a string, not data"),
    };
    for (const QVariant &value : damaged) {
        SCOPED_TRACE(value.toByteArray().toStdString());
        KWUserDefaults::standardUserDefaults().setObject(kKWApplicationSettingKey, value);
        const auto loaded = loadAfterRestart();
        EXPECT_TRUE(loaded->firstRun());
        EXPECT_EQ(fieldsOf(*loaded), defaults);
        expectAbout(loaded->appInstallDate(), QDateTime::currentDateTime());
    }
    // The next save replaces the damaged value with a readable archive.
    ASSERT_TRUE(KWSetting::shareSetting()->save());
    EXPECT_FALSE(loadAfterRestart()->firstRun());
}

TEST_F(KWSettingTest, FirstRunOfEachVersion)
{
    struct Row { const char *name; bool archive; QVariant version; bool firstRun; };
    const Row rows[] = {
        {"no archive", false, {}, true},
        {"older version", true, "0.0.1", true},
        {"newer version", true, "999.0", true},
        {"same version", true, KWBundleShortVersion(), false},
        {"version missing", true, {}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWApplicationSettingKey);
        if (row.archive) {
            QVariantMap root{{"appSetting", QVariantMap{{"audioLanguage", "Français"}}}};
            if (row.version.isValid())
                root.insert("runningVersion", row.version);
            storeArchive(root);
        }
        const auto loaded = loadAfterRestart();
        EXPECT_EQ(loaded->firstRun(), row.firstRun);
        // Stored values are kept whatever version wrote them.
        EXPECT_EQ(loaded->appSetting()->audioLanguage(), row.archive ? "Français" : "English");
    }
    EXPECT_TRUE(QFileInfo(KWSettingMoviesFolder()).isDir()) << "made on first use";
}

TEST(KWMainWindowSettingTest, CodesItsOwnKeysAndReplacesAMissingCoreCount)
{
    KWMainWindowSetting edited;
    edited.setHighQuality(true);
    edited.setDeinterlacing(true);
    edited.setSafemode(true);
    edited.setCpuCore(3);
    KWKeyedEncoder encoder;
    edited.encodeWithCoder(encoder);
    EXPECT_EQ(encoder.values().value("deinterlacing001"), true);

    const auto decoded = KWMainWindowSetting::initWithCoder(KWKeyedDecoder(encoder.values(), "test"));
    EXPECT_TRUE(decoded->highQuality());
    EXPECT_TRUE(decoded->deinterlacing());
    EXPECT_TRUE(decoded->safemode());
    EXPECT_EQ(decoded->cpuCore(), 3);

    for (const QVariantMap &values : {QVariantMap(), QVariantMap{{"cpuCore", 0}}}) {
        const auto missing = KWMainWindowSetting::initWithCoder(KWKeyedDecoder(values, "test"));
        EXPECT_EQ(missing->cpuCore(), KWProcessorCount());
        EXPECT_FALSE(missing->highQuality());
    }
}

} // namespace
