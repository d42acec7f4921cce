// The slideshow driver without the engine: its output lines (colons in paths, line ends), the
// progress it keeps, the job it writes and the movie's free name, and a missing engine program.

#include "imageToVideo/ZQImageEngine.h"

#include "Utilities/KWLog.h"
#include "platform/KWPropertyList.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>

using namespace velmora::test;

namespace {

// The cut is made on the raw bytes before decoding, because the offset is a file size in bytes; a
// character index would slip as soon as the log held non-ASCII text. Lines logged by earlier tests
// are left out, so they can't satisfy a later contains() check.
QString logSince(qint64 offset)
{
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(offset));
}

// Call it before the action whose log lines are wanted and hand the result to logSince. A log that
// doesn't exist yet counts as size 0, so everything written afterwards is returned.
qint64 logSize()
{
    return QFileInfo(KWCurrentLogFilePath()).size();
}

} // namespace

TEST(ZQImageEngineLines, ParsesProgressAndResultLines)
{
    using K = ZQEngineMessage::Kind;
    // Rows fill in each field, but the loop compares only those that belong to the expected kind:
    // total, current and path for Progress, code and path for Result. In an Ignored row everything
    // after the kind is filler.
    struct Case {
        const char *line;
        K kind;
        unsigned total, current;
        const char *path;   // the photo or the movie
        int code;
    };
    // The number of colons decides whether a line counts. "result:2:" has its second colon, so it
    // is a result with an empty path, while "result:0" lacks it and is ignored. Numbers must parse
    // as unsigned, hence "abc" and "-4" are refused, and the keyword must start the line, so a
    // leading space is enough to reject it.
    const Case cases[] = {
        {"progress:120:7:/photos/a.jpg", K::Progress, 120, 7, "/photos/a.jpg", -1},
        // Colons stay in the last field; the line end goes.
        {"progress:120:8:/photos/12:30 lunch.jpg\n", K::Progress, 120, 8, "/photos/12:30 lunch.jpg", -1},
        {"progress:120:9:/photos/a.jpg\r\n", K::Progress, 120, 9, "/photos/a.jpg", -1},
        {"result:0:/Movies/Trip: day 1/Zelk Converter x.mov\n", K::Result, 0, 0, "/Movies/Trip: day 1/Zelk Converter x.mov", 0},
        {"result:2:", K::Result, 0, 0, "", 2},
        {"progress:120:7", K::Ignored, 0, 0, "", -1},
        {"progress:abc:7:/a.jpg", K::Ignored, 0, 0, "", -1},
        {"progress:-4:7:/a.jpg", K::Ignored, 0, 0, "", -1},
        {"result:0", K::Ignored, 0, 0, "", -1},
        {"result:x:/a.mov", K::Ignored, 0, 0, "", -1},
        {"[mov] error", K::Ignored, 0, 0, "", -1},
        {" progress:1:1:/a.jpg", K::Ignored, 0, 0, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const ZQEngineMessage m = ZQImageEngine::parseEngineLine(QByteArray(c.line));
        EXPECT_EQ(m.kind, c.kind);
        if (c.kind == K::Progress) {
            EXPECT_EQ(m.total, c.total);
            EXPECT_EQ(m.current, c.current);
            EXPECT_EQ(m.imagePath, QString::fromUtf8(c.path));
        } else if (c.kind == K::Result) {
            EXPECT_EQ(m.code, c.code);
            EXPECT_EQ(m.moviePath, QString::fromUtf8(c.path));
        }
    }
}

TEST(ZQImageEngineLines, KeepsTheLastProgressAndTheMovie)
{
    ZQImageEngine engine;
    // isNull is stricter than isEmpty: a path set to "" would fail here.
    EXPECT_TRUE(engine.currentImagePath().isNull());
    EXPECT_EQ(engine.totalFrames(), 0u);
    EXPECT_EQ(engine.currentFrame(), 0u);
    engine.onMPlayerOutputChanged("progress:120:7:/photos/a:b.jpg\n");
    engine.onMPlayerOutputChanged("progress:12:3");   // too few fields: the previous values stay
    EXPECT_EQ(engine.totalFrames(), 120u);
    EXPECT_EQ(engine.currentFrame(), 7u);
    EXPECT_EQ(engine.currentImagePath(), "/photos/a:b.jpg");

    const qint64 offset = logSize();
    engine.onMPlayerOutputChanged("result:0:/out/a:b.mov\n");
    EXPECT_EQ(engine.finiallyVideoPath(), "/out/a:b.mov");
    EXPECT_TRUE(logSince(offset).contains("success for encode image to video:/out/a:b.mov"));
    // A later result replaces the earlier one: the path goes from "/out/a:b.mov" to empty, so a
    // failed run can't be mistaken for the previous movie.
    engine.onMPlayerOutputChanged("result:2:");
    EXPECT_TRUE(engine.finiallyVideoPath().isEmpty());
    EXPECT_TRUE(logSince(offset).contains("err for encode image to video"));
}

TEST(ZQImageEngineJob, NineKeysAndAFreeMovieName)
{
    // The colon in the folder name matters further down: targetPathFor must keep it in the folder,
    // though the name it generates writes the time with dots.
    const QString output = makeTempDir() + QStringLiteral("/out:put");
    ASSERT_TRUE(QDir().mkpath(output));
    KWSetting::shareSetting()->appSetting()->setVideoOutputDirectory(output);
    ZQImageEngine engine;
    // 2.5 is exact in binary, so it survives the step from float to double and can be compared
    // with ==; a value such as 0.1f would not.
    engine.setShowDuration(2.5f);
    // Deliberately not in ascending order, so a job that sorted the effects would fail the
    // comparison.
    engine.setEffectList({3, 19, 18});
    engine.setDataSource({"/p/a.jpg", "/p/b.png"});
    engine.setAudioList({"/m/a.mp3"});
    engine.setVideoFrameResolution(QSizeF(640, 480));
    engine.setFrameRate(24);
    const QVariantMap job = engine.storage();
    // The count catches an extra key, which the lookups by name below would not notice.
    EXPECT_EQ(job.size(), 9);
    EXPECT_EQ(job.value("showDuration").toDouble(), 2.5);
    EXPECT_EQ(job.value("effectList").toList(), (QVariantList{3, 19, 18}));
    EXPECT_EQ(job.value("imageSquenes").toStringList(), (QStringList{"/p/a.jpg", "/p/b.png"}));
    EXPECT_EQ(job.value("audioList").toStringList(), QStringList{"/m/a.mp3"});
    EXPECT_EQ(job.value("videoFPS").toDouble(), 24);
    EXPECT_EQ(job.value("videoSize").toString(), "{640, 480}");
    EXPECT_TRUE(job.value("shadingImage").toString().endsWith("/Contents/Resources/ZQI2VShading.tiff"));
    EXPECT_TRUE(job.value("blankImage").toString().endsWith("/Contents/Resources/ZQI2VBlank.jpg"));
    // The movie is an intermediate: it goes to the job's private folder, never to the user's
    // output folder; a folder given after the job was made takes it along.
    const QString target = job.value("targetPath").toString();
    EXPECT_TRUE(target.startsWith(KWTemporaryFolder::processFolder() + "/Zelk Converter ")) << target.toStdString();
    // The folder is cut off first, so only the generated name is checked for colons.
    EXPECT_FALSE(target.mid(KWTemporaryFolder::processFolder().size()).contains(':'));
    const QString runFolder = makeTempDir() + QStringLiteral("/run");
    engine.setJobFolder(runFolder);
    // storage() is called afresh because the map fetched earlier still holds the old target. Only
    // the prefix is compared, as the rest of the name depends on the time.
    EXPECT_TRUE(engine.storage().value("targetPath").toString().startsWith(runFolder + "/Zelk Converter "));
    EXPECT_FALSE(engine.storage().value("targetPath").toString().startsWith(output));
    // The job survives a round trip through the property-list writer.
    const QString file = makeTempDir() + "/job.plist";
    ASSERT_TRUE(KWPropertyList::writeFile(file, job, KWPropertyList::Format::Xml));
    EXPECT_EQ(KWPropertyList::readFile(file).toMap().value("effectList").toList(), (QVariantList{3, 19, 18}));

    // The dated name; a user's file of that name is never taken.
    const QDateTime moment(QDate(2026, 3, 4), QTime(15, 7, 9));
    // 15:07:09 becomes 03.07.09 on the 12-hour clock. The marker comes from the system locale, so
    // the test holds in any language.
    const QString name = QStringLiteral("/Zelk Converter 2026-03-04 at %1 03.07.09").arg(QLocale::system().pmText());
    EXPECT_EQ(ZQImageEngine::targetPathFor(output, moment), output + name + ".mov");
    writeFile(output + name + ".mov", "the user's own movie");
    // Same moment as before, but the name is now taken on disk, so the counter goes in front of
    // the extension.
    EXPECT_EQ(ZQImageEngine::targetPathFor(output, moment), output + name + " (1).mov");
    // Just after midnight the hour is 0, which a 12-hour clock shows as 12: 00:05:00 gives
    // 12.05.00 with the morning marker.
    const QDateTime morning(QDate(2026, 3, 4), QTime(0, 5, 0));
    EXPECT_TRUE(ZQImageEngine::targetPathFor(output, morning).endsWith(
        QStringLiteral("at %1 12.05.00.mov").arg(QLocale::system().amText())));
}

TEST(ZQImageEngineRun, MissingEngineProgramFailsWithALogLine)
{
    // An application folder without the engine program.
    const QString bundle = makeTempDir() + "/Velmora";
    // The bin folder exists but stays empty, so it is the program that is missing, not its folder.
    ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/bin"));
    EnvironmentOverride bundlePath("VELMORA_BUNDLE_PATH", bundle.toUtf8());
    const QString output = makeTempDir();
    KWSetting::shareSetting()->appSetting()->setVideoOutputDirectory(output);
    const qint64 offset = logSize();
    ZQImageEngine engine;
    engine.setDataSource({"/p/a.jpg"});
    // The checks follow directly, with no event loop in between, so the failure has to be logged
    // before this call returns.
    engine.beginEncoding();
    EXPECT_TRUE(engine.finiallyVideoPath().isEmpty());
    EXPECT_TRUE(logSince(offset).contains("the slideshow engine program " + bundle + "/Contents/bin/QuorvaneAVEngine is missing"))
        << logSince(offset).toStdString();
    EXPECT_TRUE(QDir(output).isEmpty());
}
