// The merge pass of a file group: the list of our own links to the converted parts, the summed
// duration, the group's tags and the refusals.

#include "ArgvTestSupport.h"

#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvConcat.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "Utilities/KWLog.h"
#include "model/KWGraphicsNode.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

using namespace velmora::test;

namespace {

class KWAVVideoArgvConcatTest : public ::testing::Test {
protected:
    // A part already converted to parts/<name> whose video lasts the given seconds.
    std::shared_ptr<KWFileNode> part(const QString &name, float seconds)
    {
        auto item = makeItem();
        item->setVideoTracks({videoTrack(640, 360, seconds, 25)});
        item->setOutputName(writeFile(parts + QLatin1Char('/') + name, name.toUtf8()));
        return item;
    }
    std::shared_ptr<KWFileGroupNode> group(const QList<std::shared_ptr<KWFileNode>> &members)
    {
        auto made = KWFileGroupNode::fileGroupNodeWithNodes(members);
        giveProfile(*made, makeProfile());
        auto info = std::make_shared<KWNodeInfo>();
        info->setOutputName(QStringLiteral("joined"));
        info->setDisplayName(QStringLiteral("Holiday"));
        made->setNodeInfo(info);
        return made;
    }
    // The parts the list names, read back through the links.
    QStringList listedParts(const KWArgument *argument)
    {
        const QString list = QString::fromUtf8(readFile(words(argument).value(6)));
        QStringList targets;
        const QRegularExpression line(QStringLiteral("^file '(.*)'$"));
        for (const QString &text : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (text.startsWith(QLatin1String("duration ")))
                continue;
            const QRegularExpressionMatch match = line.match(text);
            EXPECT_TRUE(match.hasMatch()) << text.toStdString();
            const QFileInfo link(match.captured(1));
            EXPECT_EQ(link.path(), temporary.folder());
            EXPECT_TRUE(link.fileName().startsWith(QStringLiteral("vrpart"))) << text.toStdString();
            EXPECT_TRUE(link.isSymLink());
            targets.append(link.symLinkTarget());
        }
        return targets;
    }

    ScopedArgvTemporaryFolder temporary{makeTempDir()};
    QString parts = makeTempDir();
    QString out = makeTempDir();
    KWConvertOptions options = makeOptions(out);
};

TEST_F(KWAVVideoArgvConcatTest, ListsThePartsByOurOwnNames)
{
    auto first = part(QStringLiteral("it's [one], part; 1.mp4"), 60.7f);
    auto second = part(QStringLiteral("two.mp4"), 30.6f);
    auto joined = group({first, second});
    first->nodeInfo()->setArtist(QStringLiteral("Part artist"));

    Argument argument(Video_Concat_With_AVEncoder(joined.get(), 7, options));
    ASSERT_TRUE(argument);
    const QStringList vector = words(argument.get());
    EXPECT_EQ(vector.mid(0, 6), QStringList({"encoder", "-d", "-y", "-f", "concat", "-i"}));
    EXPECT_TRUE(QFileInfo(vector.value(6)).fileName().startsWith(QStringLiteral("vrfl")));
    EXPECT_EQ(QFileInfo(vector.value(6)).path(), temporary.folder());
    // The group's tags only; the parts' own tags are not written.
    // The parts' sound (PCM) is encoded once by the join.
    EXPECT_EQ(vector.mid(7), QStringList({"-c:v", "copy", "-c:a", "aac", "-b:a", "128k", "-metadata", "title=Holiday",
                                          out + "/joined.mp4"}));
    EXPECT_EQ(joined->outputName(), out + QStringLiteral("/joined.mp4"));
    // trunc(0 + 60.7) = 60, then trunc(60 + 30.6) = 90 (the plain sum would give 91).
    EXPECT_EQ(argument->duration, 90);
    EXPECT_EQ(listedParts(argument.get()), QStringList({first->outputName(), second->outputName()}));

    // A part whose merge-part builder noted its seconds of picture is placed by them.
    KWAVVideoArgvNoteMergePartSeconds(second->outputName(), 30.64);
    Argument placed(Video_Concat_With_AVEncoder(joined.get(), 7, options));
    ASSERT_TRUE(placed);
    const QStringList lines = QString::fromUtf8(readFile(words(placed.get()).value(6))).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(1).startsWith(QLatin1String("file '")));
    EXPECT_EQ(lines.at(2), QStringLiteral("duration 30.640000"));
}

TEST_F(KWAVVideoArgvConcatTest, DurationsAndPartsWithoutVideo)
{
    auto first = part(QStringLiteral("a.mp4"), 10.9f);
    auto silent = part(QStringLiteral("b.mp4"), 5.0f);
    silent->setVideoTracks({});
    auto third = part(QStringLiteral("c.mp4"), 10.9f);

    Argument argument(Video_Concat_With_AVEncoder(group({first, silent, third}).get(), 0, options));
    ASSERT_TRUE(argument);
    EXPECT_EQ(argument->duration, 20);   // 10, then trunc(10 + 10.9)
    EXPECT_EQ(listedParts(argument.get()), QStringList({first->outputName(), third->outputName()}));

    silent->setOutputName(QString());    // a part without video is not looked at at all
    Argument empty(Video_Concat_With_AVEncoder(group({silent}).get(), 0, options));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->duration, 0);
    EXPECT_TRUE(readFile(words(empty.get()).value(6)).isEmpty());
}

// A slideshow member takes part through its converted movie item; one without a movie is left
// out, and the group is not refused.
TEST_F(KWAVVideoArgvConcatTest, ASlideshowMemberListsItsMovie)
{
    auto first = part(QStringLiteral("a.mp4"), 10.9f);
    auto movie = part(QStringLiteral("slides.mp4"), 20.6f);
    auto joined = group({first});
    auto slideshow = KWGraphicsNode::graphicsNode();
    slideshow->setFileNode(movie);
    joined->children().append(slideshow);
    joined->children().append(KWGraphicsNode::graphicsNode());   // not rendered: no movie item

    Argument argument(Video_Concat_With_AVEncoder(joined.get(), 0, options));
    ASSERT_TRUE(argument);
    EXPECT_EQ(argument->duration, 30);   // 10, then trunc(10 + 20.6)
    EXPECT_EQ(listedParts(argument.get()), QStringList({first->outputName(), movie->outputName()}));
}

TEST_F(KWAVVideoArgvConcatTest, RefusesWhatTheListCannotName)
{
    // A converted part whose path holds a line break.
    const QString broken = parts + QStringLiteral("/line\nbreak.mp4");
    auto first = part(QStringLiteral("a.mp4"), 10);
    auto second = part(QStringLiteral("b.mp4"), 10);
    second->setOutputName(writeFile(broken, "x"));
    EXPECT_EQ(Video_Concat_With_AVEncoder(group({first, second}).get(), 0, options), nullptr);

    // A part that was never converted.
    second->setOutputName(QString());
    auto unconverted = group({first, second});
    const QString before = unconverted->outputName();
    EXPECT_EQ(Video_Concat_With_AVEncoder(unconverted.get(), 0, options), nullptr);
    EXPECT_EQ(unconverted->outputName(), before) << "no output name without a record";

    // Not a group.
    EXPECT_EQ(Video_Concat_With_AVEncoder(first.get(), 0, options), nullptr);
    EXPECT_EQ(Video_Concat_With_AVEncoder(nullptr, 0, options), nullptr);
}

TEST_F(KWAVVideoArgvConcatTest, AnUnwritableListGivesNoRecord)
{
    KWLogger::discardSharedLoggerForTesting();
    auto silent = part(QStringLiteral("a.mp4"), 10);
    silent->setVideoTracks({});
    KWAVVideoArgvSetTemporaryFolder(makeTempDir() + QStringLiteral("/missing"));
    EXPECT_EQ(Video_Concat_With_AVEncoder(group({silent}).get(), 0, options), nullptr);
    EXPECT_TRUE(QString::fromUtf8(readFile(KWCurrentLogFilePath()))
                    .contains(QStringLiteral("can not write concat file list to temp directory!")));
    KWLogger::discardSharedLoggerForTesting();
}

} // namespace
