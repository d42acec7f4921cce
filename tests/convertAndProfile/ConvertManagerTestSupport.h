#pragma once
// Items, profiles and settings for the conversion manager's tests.

#include "Utilities/KWLog.h"
#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/KWFileGroupNode.h"
#include "model/KWFileNode.h"
#include "model/ZQDVDInfoCapture.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWBundle.h"
#include "platform/KWTemporaryFolder.h"
#include "settings/KWAppSetting.h"
#include "settings/KWMainWindowSetting.h"
#include "settings/KWSetting.h"
#include "support/MediaItemSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace velmora::test {

// The H.264 file profile at 25 fps keeping the source's aspect, bound to the builder.
inline std::shared_ptr<KWProfile> makeManagerProfile(const QString &builder, int globalID = 2001001,
                                                     bool twoPass = false)
{
    auto profile = makeProfile(h264ProfileDictionary({{"ID", 1},
                                                      {"ArgvAssembler", builder},
                                                      {"VideoFrameRate", defaultValueSetting("25")},
                                                      {"VideoAspect", defaultValueSetting("keep origin")}}));
    profile->setGlobalID(globalID);
    profile->setUserEnableTwopassCode(twoPass);
    return profile;
}

inline std::shared_ptr<KWTVideo> managerVideoTrack(int width, int height, float duration,
                                                   const QString &aspect = QString())
{
    auto track = videoTrack(width, height, duration, 25);
    track->setAspectRatio(aspect);
    return track;
}

// A file item for the source (which need not exist), with one video track and the profile.
inline std::shared_ptr<KWFileNode> makeManagerFileItem(const QString &path, const QString &outputName,
                                                       const std::shared_ptr<KWProfile> &profile,
                                                       int width = 160, int height = 120, float duration = 5)
{
    auto item = makeFileItem(path, outputName, {managerVideoTrack(width, height, duration)});
    item->nodeInfo()->setDisplayName(outputName);
    item->setProfile(profile);
    return item;
}

// The file item that probing the file gives, with the manager's profile bound to the builder; null
// (and a test failure) when the file cannot be probed.
inline std::shared_ptr<KWFileNode> probedManagerFileItem(const QString &path, const QString &builder)
{
    auto item = KWFileNode::fileNodeWithFile(path);
    EXPECT_TRUE(item) << path.toStdString();
    if (item)
        item->setProfile(makeManagerProfile(builder));
    return item;
}

// A DVD item of a disc image path with `count` selected titles of `length` seconds.
inline std::shared_ptr<KWDVDNode> makeManagerDVDItem(const QString &source, int count,
                                                     const std::shared_ptr<KWProfile> &profile, int length = 10)
{
    KWDVDTitleList titles;
    for (int i = 0; i < count; ++i) {
        auto title = KWDVDTitle::title();
        title->setIndex(i);
        title->setLength(length);
        title->setFps(25);
        title->setIsSelected(true);
        titles.append(title);
    }
    auto node = KWDVDNode::dvdNodeWithDataSourceInfo(titles, ZQDVDSourceInfo::sourceInfoWithPath(source));
    // The cover look-up stores its placeholder later; let it finish before the test sets a cover.
    ZQDVDInfoCapture::DVDInfoCapture()->waitForDone();
    node->setProfile(profile);
    return node;
}

// A 30-minute source whose H.264 encode lasts far longer than any hang guard, so that only a
// Stop ends it early (made once per process: 10 s drawn, then copied 180 times over).
inline QString longConversionSource()
{
    static const QString path = [] {
        const QString folder = makeTempDir();
        const QString part = folder + QStringLiteral("/part.mp4");
        const QString file = folder + QStringLiteral("/long.mp4");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=10 "
                                    "-f lavfi -i sine=duration=10 -c:v mpeg4 -q:v 12 -c:a aac -b:a 48k")
                             .split(QLatin1Char(' '))
                         << part);
        ffmpeg.waitForFinished(120000);
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringLiteral("-nostdin -v error -y -stream_loop 179 -i").split(QLatin1Char(' '))
                                                   << part << QStringLiteral("-c") << QStringLiteral("copy") << file);
        ffmpeg.waitForFinished(120000);
        return file;
    }();
    return path;
}

// Stems of names 5 bytes short of the file system's limit of 255 with a three-letter extension:
// 246 Latin letters, and 123 Cyrillic ones of two bytes each.
inline QString longLatinStem()
{
    return QString(246, QLatin1Char('n'));
}
inline QString longCyrillicStem()
{
    return QString(123, QChar(0x0436));
}

// The file under another name, in a folder of its own: a second link to it (the sources are
// large), else a copy; null when neither could be made.
inline QString renamedSource(const QString &path, const QString &name)
{
    const QString renamed = makeTempDir() + QLatin1Char('/') + name;
    return ::link(QFile::encodeName(path).constData(), QFile::encodeName(renamed).constData()) == 0
                   || QFile::copy(path, renamed)
               ? renamed
               : QString();
}

// Runs ffmpeg with the arguments (split on blanks) and the output; true when it ended well.
inline bool runFFmpeg(const QString &arguments, const QString &output)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments.split(QLatin1Char(' ')) << output);
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// A 3-minute clip of small pictures: its part of a group converts in seconds (made once per
// process; empty when ffmpeg could not make it).
inline QString threeMinuteClip()
{
    static const QString path = [] {
        const QString file = makeTempDir() + QStringLiteral("/member.mp4");
        return runFFmpeg(QStringLiteral("-nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=180 "
                                        "-f lavfi -i sine=frequency=440:duration=180 -c:v mpeg4 -q:v 8 -c:a aac -b:a 32k"),
                         file)
                   ? file
                   : QString();
    }();
    return path;
}

// A stand-in for ffmpeg that joins the parts of a group at the pace of their own time (-re), so
// that the merge pass of two 3-minute parts lasts 6 minutes; every other run is the real ffmpeg.
inline QString pacedJoinFFmpeg()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return QString();
    const QString script = makeTempDir() + QStringLiteral("/ffmpeg");
    writeFile(script, "#!/bin/sh\ncase \" $* \" in\n*\" concat \"*) exec '" + ffmpeg.toUtf8()
                          + "' -re \"$@\" ;;\nesac\nexec '" + ffmpeg.toUtf8() + "' \"$@\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// Whether ffprobe finds an H.264 video stream; the file's duration in seconds (-1 unknown).
inline bool probeIsH264(const QString &path, double *seconds)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=codec_name:format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=nw=1"), path});
    probe.waitForFinished(30000);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    if (seconds) {
        const qsizetype at = out.indexOf(QLatin1String("duration="));
        *seconds = at < 0 ? -1 : out.mid(at + 9).section(QLatin1Char('\n'), 0, 0).toDouble();
    }
    return out.contains(QLatin1String("codec_name=h264"));
}


// The output folder and the options of the main window for the manager.
inline void setManagerSettings(const QString &outputFolder, bool safemode = false)
{
    const std::shared_ptr<KWSetting> settings = KWSetting::shareSetting();
    settings->appSetting()->setVideoOutputDirectory(outputFolder);
    settings->mainWindowSetting()->setSafemode(safemode);
    settings->mainWindowSetting()->setCpuCore(2);
}

inline QString logText()
{
    return QString::fromUtf8(readFile(KWCurrentLogFilePath()));
}

// Every title of the DVD item selected and merged into one, converted; the merged file, or null
// (and a test failure with the log) when the conversion does not succeed.
inline QString convertEveryTitleMerged(const std::shared_ptr<KWDVDNode> &node)
{
    for (const auto &title : node->titles())
        title->setIsSelected(true);
    node->setMergeIntoOne(true);
    const auto group = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(node);
    const int result = group ? KWVideoConverterStart(group, -1, nullptr, nullptr) : kKWVideoConverterFailed;
    EXPECT_EQ(result, kKWVideoConverterSucceeded) << logText().toStdString();
    return result == kKWVideoConverterSucceeded ? group->outputName() : QString();
}

// Files of a folder whose names begin with the prefix.
inline QStringList filesStartingWith(const QString &folder, const QString &prefix)
{
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
}

// A test that converts through the manager: a fresh log, an output folder of its own and a run
// folder opened for the test; the log's tail is printed when the test failed.
class ManagerRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        m_output = makeTempDir();
        setManagerSettings(m_output);
        m_run = KWTemporaryFolder::createRunFolder();
        ASSERT_FALSE(m_run.isEmpty());
        KWVideoConverterBeginRun(m_run);
    }
    void TearDown() override
    {
        KWVideoConverterEndRun();
        KWTemporaryFolder::removeFolder(m_run);
        if (HasFailure())
            std::printf("%s\n", readFile(KWCurrentLogFilePath()).right(8000).constData());
    }

    QString m_output, m_run;
};

} // namespace velmora::test
