// The DVD reader on discs made with dvdauthor: the folder, its VIDEO_TS folder and its UDF image
// read as the same titles; the NTSC variant reads 29.97; a VIDEO_TS folder without IFO files
// gives nil and a log line.

#include "model/KWDVDUtility.h"

#include "Utilities/KWLog.h"
#include "settings/KWAppSetting.h"
#include "settings/KWSetting.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

using velmora::test::fixturePath;
using velmora::test::readFile;

namespace {

// Reads one source and returns its title list. A failed read is recorded as a test failure and
// gives an empty list, so callers must check the size with ASSERT_EQ before they index a title.
KWDVDTitleList readTitles(const QString &path)
{
    const std::optional<QVariantMap> dictionary = ZQDVDUtilities::readDVDIFODevice(path, QString());
    if (!dictionary) {
        // ADD_FAILURE lets the function go on to its return; the ASSERT macros can't be used here
        // because they return no value.
        ADD_FAILURE() << "nothing read from " << path.toStdString();
        return {};
    }
    const KWDVDTitleList titles = dictionary->value(kKWDVDListOfTitlesKey).value<KWDVDTitleList>();
    // The count is a separate entry beside the list, so each successful read checks that the two
    // agree.
    EXPECT_EQ(dictionary->value(kKWDVDNumberOfTitlesKey).toUInt(), uint(titles.size()));
    return titles;
}

// Everything the reader puts in a title, one line per track.
QStringList describeLines(const KWDVDTitle &title)
{
    QStringList lines;
    // arg() prints the flags as 1 or 0 and the rate with at most six significant digits, so 29.97f
    // reads as 29.97.
    lines << QStringLiteral("title %1 length %2 fps %3 main %4 selected %5 audioIndex %6")
                 .arg(title.index()).arg(title.length()).arg(title.fps())
                 .arg(title.isMainTitle()).arg(title.isSelected()).arg(title.setting()->audioIndex());
    // Each arg() call fills the lowest markers still left, so the calls must stay in marker order.
    // The two-string form fills %2 and %3 together.
    for (const auto &video : title.videoTracks())
        lines << QStringLiteral("video %1 %2 %3 %4x%5 %6:%7")
                     .arg(video->index()).arg(video->videoCodec(), video->videoStandard())
                     .arg(video->videoResolution().width()).arg(video->videoResolution().height())
                     .arg(video->videoAspect().width()).arg(video->videoAspect().height());
    for (const auto &audio : title.audioTracks())
        lines << QStringLiteral("audio %1 id %2 %3 %4 ch %5")
                     .arg(audio->index()).arg(audio->audioID())
                     .arg(audio->audioCodec(), audio->audioLang()).arg(audio->channel());
    for (const auto &subtitle : title.subtitleTracks())
        lines << QStringLiteral("subtitle %1 %2").arg(subtitle->index()).arg(subtitle->subtitleName());
    return lines;
}

// Joins the whole title into one string, so a single comparison also catches a missing, extra or
// reordered track.
std::string describe(const KWDVDTitle &title)
{
    return describeLines(title).join(QLatin1Char('\n')).toStdString();
}

// Must join with the same separator as describe(), or equal lists would compare unequal.
std::string lines(const QStringList &expected)
{
    return expected.join(QLatin1Char('\n')).toStdString();
}

// The order within the list matters: title, video, audio, then subtitles, as describeLines() emits
// them.
const QStringList kPalTitle1 = {
    QStringLiteral("title 0 length 6 fps 25 main 1 selected 1 audioIndex 0"),
    QStringLiteral("video 1 mpeg2 pal 720x576 16:9"),
    QStringLiteral("audio 0 id 128 ac3 English ch 2"),
    QStringLiteral("audio 1 id 129 ac3 French ch 2"),
    QStringLiteral("subtitle 0 English"),
};
const QStringList kPalTitle2 = {
    QStringLiteral("title 1 length 3 fps 25 main 0 selected 0 audioIndex 0"),
    QStringLiteral("video 1 mpeg2 pal 352x288 4:3"),
    QStringLiteral("audio 0 id 0 mpeg1 ?? ch 1"),
};
const QStringList kPalTitle3 = {
    QStringLiteral("title 2 length 2 fps 25 main 0 selected 0 audioIndex 0"),
    QStringLiteral("video 1 mpeg2 pal 720x576 16:9"),
    QStringLiteral("audio 0 id 128 ac3 English ch 2"),
};

TEST(KWDVDUtilityEngine, FolderVideoTSFolderAndImageReadTheSameTitles)
{
    for (const char *source : {"dvd/pal", "dvd/pal/VIDEO_TS", "dvd/pal/VIDEO_TS/", "dvd/pal.iso"}) {
        SCOPED_TRACE(source);
        const KWDVDTitleList titles = readTitles(fixturePath(QString::fromUtf8(source)));
        // A wrong count leaves the test at once, so the remaining sources are not tried.
        ASSERT_EQ(titles.size(), 3);
        EXPECT_EQ(describe(*titles[0]), lines(kPalTitle1));
        EXPECT_EQ(describe(*titles[1]), lines(kPalTitle2));
        EXPECT_EQ(describe(*titles[2]), lines(kPalTitle3));
    }
}

TEST(KWDVDUtilityEngine, NTSCDiscReads2997)
{
    const KWDVDTitleList titles = readTitles(fixturePath(QStringLiteral("dvd/ntsc")));
    ASSERT_EQ(titles.size(), 1);
    // Compared as a float because the text below is rounded: 30000/1001, about 29.97003, would
    // also print as 29.97.
    EXPECT_EQ(titles[0]->fps(), 29.97f);
    EXPECT_EQ(describe(*titles[0]), lines({
        QStringLiteral("title 0 length 3 fps 29.97 main 1 selected 1 audioIndex 0"),
        QStringLiteral("video 1 mpeg2 ntsc 720x480 16:9"),
        QStringLiteral("audio 0 id 128 ac3 English ch 2"),
    }));
}

TEST(KWDVDUtilityEngine, PreferredAudioLanguageChoosesTheTrack)
{
    const auto appSetting = KWSetting::shareSetting()->appSetting();
    const QString saved = appSetting->audioLanguage();
    appSetting->setAudioLanguage(QStringLiteral("French"));
    const KWDVDTitleList titles = readTitles(fixturePath(QStringLiteral("dvd/pal.iso")));
    // The setting object is shared, so it is restored right after the read and before the first
    // ASSERT, which could leave the test with French still set.
    appSetting->setAudioLanguage(saved);
    ASSERT_EQ(titles.size(), 3);
    // The French track is second in the first title, so index 1 is chosen; the second title has no
    // French track and stays at 0.
    EXPECT_EQ(titles[0]->setting()->audioIndex(), 1);
    EXPECT_EQ(titles[1]->setting()->audioIndex(), 0);
}

TEST(KWDVDUtilityEngine, UnreadableSourcesGiveNilAndALogLine)
{
    const QString noIFO = fixturePath(QStringLiteral("dvd/noifo"));
    // Four ways to fail: a folder without IFO files, its VIDEO_TS folder, an image that doesn't
    // exist, and a plain text file.
    const QString sources[] = {noIFO, noIFO + QStringLiteral("/VIDEO_TS"),
                               fixturePath(QStringLiteral("dvd")) + QStringLiteral("/missing.iso"),
                               fixturePath(QStringLiteral("dvd/noifo/VIDEO_TS/README.TXT"))};
    for (const QString &source : sources) {
        SCOPED_TRACE(source.toStdString());
        // The log's size before the call marks where new text starts, so messages from earlier
        // passes can't satisfy the checks. A fresh QFileInfo each time avoids a cached size.
        const qint64 logStart = QFileInfo(KWCurrentLogFilePath()).size();
        EXPECT_FALSE(ZQDVDUtilities::readDVDIFODevice(source, QStringLiteral("/dev/sr9")).has_value());
        const QString log = QString::fromUtf8(readFile(KWCurrentLogFilePath()).mid(logStart));
        // Both messages are matched literally, and the first must hold the source path exactly as
        // it was passed in.
        EXPECT_TRUE(log.contains(QStringLiteral("read DVD IFO Info ") + source)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("dvdInfomation can not read"))) << log.toStdString();
    }
}

} // namespace
