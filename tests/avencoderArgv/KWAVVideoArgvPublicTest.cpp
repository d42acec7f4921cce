// The shared builder helpers: escaping for the filter graph and the concat list, output paths,
// subtitle copies, stream marks, the volume filter, the video filter chain, and the road with a
// subtitle carried as a stream.

#include "ArgvTestSupport.h"

#include "convertAndProfile/KWVideoConvertManager.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvConcat.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvSubtitleCut.h"
#include "convertAndProfile/encoder/KWConcatList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

using namespace velmora::test;

namespace {

// ---- Escaping ----

struct EscapeCase {
    const char *input;
    const char *option;   // KWFilterOptionEscape
    const char *graph;    // KWFilterGraphEscape
    const char *value;    // KWFilterGraphValue: both, the option level first
};

// The value column is the option column run through the graph escaping, so what the first level
// adds is escaped again by the second. For it's the option level gives it\'s, and the graph level
// then puts a backslash before both the backslash and the quote: it\\\'s. With the two levels
// swapped, a:b would come out as a\:b instead of a\\:b.
TEST(KWAVVideoArgvEscapeTest, HostileTextsForBothFilterLevels)
{
    // The rows show which characters matter at which level: the colon at the option level alone,
    // brackets, comma and semicolon at the graph level alone, and backslash, quote, space, line
    // breaks and tab at both. The equals sign passes through both unchanged.
    const EscapeCase cases[] = {
        {"/tmp/plain.srt", "/tmp/plain.srt", "/tmp/plain.srt", "/tmp/plain.srt"},
        {"a:b", "a\\:b", "a:b", "a\\\\:b"},
        {"it's", "it\\'s", "it\\'s", "it\\\\\\'s"},
        {"back\\slash", "back\\\\slash", "back\\\\slash", "back\\\\\\\\slash"},
        {"[in]", "[in]", "\\[in\\]", "\\[in\\]"},
        {"a,b;c", "a,b;c", "a\\,b\\;c", "a\\,b\\;c"},
        {"a b", "a\\ b", "a\\ b", "a\\\\\\ b"},
        {"line\nbreak\r\t", "line\\\nbreak\\\r\\\t", "line\\\nbreak\\\r\\\t", "line\\\\\\\nbreak\\\\\\\r\\\\\\\t"},
        {"=", "=", "=", "="},
        {"", "", "", ""},
    };
    for (const EscapeCase &c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(KWFilterOptionEscape(input), QString::fromUtf8(c.option)) << c.input;
        EXPECT_EQ(KWFilterGraphEscape(input), QString::fromUtf8(c.graph)) << c.input;
        EXPECT_EQ(KWFilterGraphValue(input), QString::fromUtf8(c.value)) << c.input;
    }
    // The row with the empty text cannot tell null from empty, because QString compares the two as
    // equal. This check pins that a null input stays null.
    EXPECT_TRUE(KWFilterGraphValue(QString()).isNull());
}

// A list entry is one line with the path in single quotes, where a backslash, bracket or semicolon
// stands for itself. A quote in the path therefore has to close the quoting, add an escaped quote
// and open it again: it's becomes it'\''s.
TEST(KWAVVideoArgvEscapeTest, ConcatListLines)
{
    // A nullptr in the second column means that no line can be made. A path with a line feed or
    // carriage return would break the one-line entry, so the helper answers with a null string
    // instead.
    const std::pair<const char *, const char *> cases[] = {
        {"/tmp/a.mp4", "file '/tmp/a.mp4'\n"},
        {"/tmp/it's.mp4", "file '/tmp/it'\\''s.mp4'\n"},
        {"/tmp/''", "file '/tmp/'\\'''\\'''\n"},
        {"/tmp/back\\slash [x], y; z:.mp4", "file '/tmp/back\\slash [x], y; z:.mp4'\n"},
        {"/tmp/line\nbreak.mp4", nullptr},
        {"/tmp/carriage\rreturn.mp4", nullptr},
    };
    for (const auto &[path, line] : cases) {
        if (line)
            EXPECT_EQ(KWConcatListLine(QString::fromUtf8(path)), QString::fromUtf8(line)) << path;
        else
            EXPECT_TRUE(KWConcatListLine(QString::fromUtf8(path)).isNull()) << path;
    }
    EXPECT_TRUE(KWConcatListLine(QString()).isNull());
}

// ---- Output paths ----

TEST(KWAVVideoArgvHelpersTest, OutputPathNamesAndExtensions)
{
    // The folder stays empty during the whole table. Several rows expect the same clip.mp4, which
    // holds because GenOutputPath works out a path without creating the file; otherwise later rows
    // would get a number in their name.
    const QString out = makeTempDir();
    // Each row gives the wanted name, the profile's suffix and the expected file name. An
    // extension that fits the suffix is kept with its case (clip.MP4), also between mp4 and m4v;
    // another media extension is replaced (clip.avi), and a foreign ending is treated as part of
    // the name (notes.txt.mp4). In ../../etc/passwd each pair of dots and each slash turns into
    // one underscore, hence the four in front of etc.
    struct Case {
        QString name;
        QString suffix;
        QString file;
    } cases[] = {
        {"clip", "mp4", "clip.mp4"},
        {"clip.MP4", "mp4", "clip.MP4"},
        {"clip.mp4", "m4v", "clip.mp4"},
        {"clip.m4v", "mp4", "clip.m4v"},
        {"clip.avi", "mp4", "clip.mp4"},
        // Only a media extension is the name's own: other dots belong to the name.
        {"Holiday.2012", "mp4", "Holiday.2012.mp4"},
        {"Lecture 3.1", "mp4", "Lecture 3.1.mp4"},
        {"a.b.c.avi", "mp4", "a.b.c.mp4"},
        {"noext", "mp4", "noext.mp4"},
        {"notes.txt", "mp4", "notes.txt.mp4"},
        {"clip.MKV", "mkv", "clip.MKV"},
        {QString(), "mp4", "Untitled.mp4"},
        {"clip", QString(), "clip"},
        // Names from users never leave the folder.
        {"../../etc/passwd", "mp4", "____etc_passwd.mp4"},
        {"a/b", "mp4", "a_b.mp4"},
        {QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("byte"), "mp4", "nul_byte.mp4"},
        {"..", "mp4", "_.mp4"},
        {".mp4", "mp4", "Untitled.mp4"},
        {"clip", "m/p4", "clip.m_p4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GenOutputPath(out, c.name, c.suffix), out + QLatin1Char('/') + c.file) << c.name.toStdString();
}

TEST(KWAVVideoArgvHelpersTest, OutputNameFromTheSourceKeepsDotsThatStartNoMediaExtension)
{
    // The source's default output name, then the path a conversion writes, in one folder where
    // each output already exists when the next row comes.
    const QString out = makeTempDir();
    // The second column is the name derived from the source, the third the file written from it.
    // The rows depend on their order: Holiday.2012.mov and Holiday.2012 both lead to the name
    // Holiday.2012, so the second one has to move to Holiday.2012 (1).mp4.
    struct Case {
        QString source;
        QString outputName;
        QString file;
    } cases[] = {
        {"Holiday.2012.mov", "Holiday.2012", "Holiday.2012.mp4"},
        {"Holiday.2012", "Holiday.2012", "Holiday.2012 (1).mp4"},
        {"Lecture 3.1.mkv", "Lecture 3.1", "Lecture 3.1.mp4"},
        {"Lecture 3.2.mkv", "Lecture 3.2", "Lecture 3.2.mp4"},
        {"clip.MP4", "clip", "clip.mp4"},
        {"a.b.c.avi", "a.b.c", "a.b.c.mp4"},
        {"noext", "noext", "noext.mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        auto item = makeItem();
        item->setPath(QStringLiteral("/media/") + c.source);
        // The path has to be set before this call, since the output name checked next is derived
        // from the source's file name.
        item->initializeConfigOnDidLoadVideoInfo();
        EXPECT_EQ(item->nodeInfo()->outputName(), c.outputName);
        const QString path = GenOutputPath(out, item->nodeInfo()->outputName(), item->profile()->fileNameSuffix());
        EXPECT_EQ(path, out + QLatin1Char('/') + c.file);
        // Creating the file makes the path taken for the rows that follow. Without it the row for
        // the second Holiday.2012 would get the plain name.
        writeFile(path, "x");
    }
}

TEST(KWAVVideoArgvHelpersTest, OutputPathIsUniqueAndAbsolute)
{
    const QString out = makeTempDir();
    writeFile(out + QStringLiteral("/clip.mp4"), "x");
    // The number goes in front of the extension and counts up to the first free name: with
    // clip.mp4 present it is 1, and once clip (1).mp4 exists too it is 2.
    EXPECT_EQ(GenOutputPath(out, QStringLiteral("clip"), QStringLiteral("mp4")), out + QStringLiteral("/clip (1).mp4"));
    writeFile(out + QStringLiteral("/clip (1).mp4"), "x");
    EXPECT_EQ(GenOutputPath(out, QStringLiteral("clip"), QStringLiteral("mp4")), out + QStringLiteral("/clip (2).mp4"));

    // A null or an empty folder falls back to the home folder, and a relative one is resolved
    // against it and cleaned, so Movies/../Films becomes Films although no Movies folder is
    // needed. The expected names hold for a home folder without a clip.mp4, since an existing one
    // would bring in a number.
    const QString home = QDir::homePath();
    EXPECT_EQ(GenOutputPath(QString(), QStringLiteral("clip"), QStringLiteral("mp4")), home + QStringLiteral("/clip.mp4"));
    EXPECT_EQ(GenOutputPath(QStringLiteral(""), QStringLiteral("clip"), QStringLiteral("mp4")), home + QStringLiteral("/clip.mp4"));
    EXPECT_EQ(GenOutputPath(QStringLiteral("Movies/../Films"), QStringLiteral("clip"), QStringLiteral("mp4")),
              home + QStringLiteral("/Films/clip.mp4"));
}

// ---- Subtitle copies ----

class KWAVVideoArgvSubtitleTest : public ::testing::Test {
protected:
    // The copies go into this folder while the test's own source files go into dir. Keeping them
    // apart lets a test check that no copy was left behind by simply listing this folder.
    ScopedArgvTemporaryFolder temporary{makeTempDir()};
    QString dir = makeTempDir();
};

// "日本語" and its encodings.
const QByteArray kJapaneseUTF8 = QByteArray("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
// Two bytes for each character here against three in UTF-8. That is why the tests can take left(3)
// of a UTF-8 constant to get exactly its first character.
const QByteArray kJapaneseShiftJIS = QByteArray("\x93\xfa\x96\x7b\x8c\xea");
const QByteArray kChineseBig5 = QByteArray("\xa4\xa4\xa4\xe5");   // "中文"
const QByteArray kChineseUTF8 = QByteArray("\xe4\xb8\xad\xe6\x96\x87");
// A cue number and a time line without text, so that whatever a test appends becomes the text of
// the cue. These bytes are plain ASCII and come out the same in the code pages that are joined to
// them.
const QByteArray kCue = QByteArray("1\n00:00:00,000 --> 00:00:01,000\n");

// Every code page ICU knows is re-encoded to UTF-8; UTF-8, ASCII, no code page and a code page
// without an ICU converter are copied as they are.
TEST_F(KWAVVideoArgvSubtitleTest, ReencodesEveryCodePageButUTF8AndASCII)
{
    // The UTF-16 row gives its length explicitly because its bytes contain zeros, at which a
    // QByteArray made from a plain literal would stop. Its leading byte-order mark is not part of
    // the expected copy.
    struct Case {
        const char *codePage;
        // The text as it lies on disk. Some literals are split, as in "Stra\xe1" "e", because a
        // hex escape takes in all hex digits that follow and would swallow the e.
        QByteArray bytes;
        QByteArray copied;        // expected content of the copy
        // The value of the caller's variable after the call. It becomes UTF-8 when the text was
        // re-encoded and keeps its old spelling when the bytes were copied, so utf-8 stays in
        // lower case and VISCII is still there for the subtitle stage to pass on.
        const char *codePageAfter;
    } cases[] = {
        {"Shift_JIS", kCue + kJapaneseShiftJIS, kCue + kJapaneseUTF8, "UTF-8"},
        {"SHIFT_JIS", kCue + kJapaneseShiftJIS, kCue + kJapaneseUTF8, "UTF-8"},
        {"big5", kCue + kChineseBig5, kCue + kChineseUTF8, "UTF-8"},
        {"UTF-16", QByteArray("\xff\xfe" "1\0\n\0", 6) + QByteArray("\xe5\x65", 2), QByteArray("1\n") + kJapaneseUTF8.left(3), "UTF-8"},
        {"gb18030", kCue + QByteArray("\xd6\xd0"), kCue + kChineseUTF8.left(3), "UTF-8"},
        {"WINDOWS-1251", kCue + QByteArray("\xc4\xee"), kCue + QByteArray("\xd0\x94\xd0\xbe"), "UTF-8"},
        {"ISO-8859-1", kCue + QByteArray("Malm\xf6"), kCue + QByteArray("Malm\xc3\xb6"), "UTF-8"},
        {"IBM852", kCue + QByteArray("Stra\xe1" "e"), kCue + QByteArray("Stra\xc3\x9f" "e"), "UTF-8"},
        {"utf-8", kCue + QByteArray("Malm\xc3\xb6"), kCue + QByteArray("Malm\xc3\xb6"), "utf-8"},
        {"ASCII", kCue + QByteArray("Hello"), kCue + QByteArray("Hello"), "ASCII"},
        {"VISCII", kCue + QByteArray("\xd5"), kCue + QByteArray("\xd5"), "VISCII"},
        {nullptr, kCue, kCue, nullptr},
    };
    for (const Case &c : cases) {
        // The same source path is overwritten for each row, so a result cannot depend on the file
        // name, only on the bytes and the code page.
        const QString path = writeFile(dir + QStringLiteral("/movie.srt"), c.bytes);
        QString codePage = c.codePage ? QString::fromLatin1(c.codePage) : QString();
        // The code page goes in and out through the pointer: it says how to read the source, and
        // afterwards it names the encoding of the copy. A caller that kept the old value would
        // have the copy decoded a second time.
        const QString copy = ConvertSubtitleToUTF8(path, &codePage);
        ASSERT_FALSE(copy.isNull()) << c.codePage;
        EXPECT_EQ(QFileInfo(copy).path(), temporary.folder());
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("vrsub"))) << copy.toStdString();
        EXPECT_TRUE(copy.endsWith(QStringLiteral(".srt")));
        EXPECT_EQ(readFile(copy), c.copied) << c.codePage;
        EXPECT_EQ(codePage, c.codePageAfter ? QString::fromLatin1(c.codePageAfter) : QString()) << c.codePage;
    }
}

TEST_F(KWAVVideoArgvSubtitleTest, UnreadableTextOrFileGivesNoCopy)
{
    // In Shift_JIS the byte 0x81 opens a two-byte character and 0x20 cannot be its second half, so
    // the decoding fails. The whole file is then refused instead of being copied with replacement
    // characters.
    const QString broken = writeFile(dir + QStringLiteral("/broken.srt"), kCue + QByteArray("\x81\x20\xff"));
    QString codePage = QStringLiteral("Shift_JIS");
    EXPECT_TRUE(ConvertSubtitleToUTF8(broken, &codePage).isNull());
    EXPECT_EQ(codePage, QStringLiteral("Shift_JIS"));   // changed only on success

    // UTF-8 takes the branch that copies bytes as they are, so the next two failures come from
    // reading the source and not from decoding it: a file that does not exist, and a folder in
    // place of a file.
    codePage = QStringLiteral("UTF-8");
    EXPECT_TRUE(ConvertSubtitleToUTF8(dir + QStringLiteral("/missing.srt"), &codePage).isNull());
    EXPECT_TRUE(ConvertSubtitleToUTF8(dir, &codePage).isNull());
    EXPECT_TRUE(QDir(temporary.folder()).entryList(QDir::Files).isEmpty()) << "no copy is left behind";
}

// Four extensions are kept, in lower case: srt, ass, ssa and vtt. Whatever else the source has,
// including none, turns into srt. An ending such as s]r:t therefore cannot bring characters with a
// meaning in the filter graph into the name of the copy.
TEST_F(KWAVVideoArgvSubtitleTest, CopyExtensionIsFixedAndLowerCase)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/a/movie.srt", "srt"}, {"/a/MOVIE.SRT", "srt"}, {"/a/movie.ASS", "ass"},   {"/a/movie.ssa", "ssa"},
        {"/a/movie.vtt", "vtt"}, {"/a/movie.txt", "srt"}, {"/a/movie.s]r:t", "srt"}, {"/a/movie", "srt"},
    };
    for (const auto &[path, extension] : cases)
        EXPECT_EQ(KWSubtitleCopyExtension(QString::fromUtf8(path)), QLatin1String(extension)) << path;
}

TEST_F(KWAVVideoArgvSubtitleTest, SubtitleStageAddsCharencOnlyForSrtThatStaysInAnotherCodePage)
{
    const QString srt = writeFile(dir + QStringLiteral("/movie.srt"), kCue + QByteArray("\xd6\xd0"));
    const QString vietnamese = writeFile(dir + QStringLiteral("/vi.srt"), kCue + QByteArray("\xd5"));
    const QString ass = writeFile(dir + QStringLiteral("/movie.ass"), QByteArray("[Script Info]\n"));
    const QString japanese = writeFile(dir + QStringLiteral("/jp.srt"), kCue + kJapaneseShiftJIS);
    // The folder is escaped for the regular expression, not for the filter graph, which works as
    // long as the temporary folder has no characters that the graph escapes.
    // FolderNamesAreEscapedInTheGraph covers such names. The %1 is filled with the extension in
    // each row.
    const QString copy = QStringLiteral("\\[VA\\]subtitles=filename=") + QRegularExpression::escape(temporary.folder())
        + QStringLiteral("/vrsub\\w+\\.%1");
    // The charenc option follows the code page as it stands after the copy was made. The gb18030
    // text is UTF-8 by then and needs none, while VISCII and ASCII texts were copied byte for byte
    // and still have to be named. An ASS file gets none in either case, nor does a file with an
    // empty code page.
    const struct {
        QString path;
        QString codePage;
        QString pattern;
    } cases[] = {
        {srt, QStringLiteral("gb18030"), copy.arg(QStringLiteral("srt"))},
        {vietnamese, QStringLiteral("VISCII"), copy.arg(QStringLiteral("srt")) + QStringLiteral(":charenc=VISCII")},
        {srt, QStringLiteral("ASCII"), copy.arg(QStringLiteral("srt")) + QStringLiteral(":charenc=ASCII")},
        {japanese, QStringLiteral("Shift_JIS"), copy.arg(QStringLiteral("srt"))},
        {ass, QStringLiteral("gb18030"), copy.arg(QStringLiteral("ass"))},
        {srt, QStringLiteral("utf-8"), copy.arg(QStringLiteral("srt"))},
        {srt, QString(), copy.arg(QStringLiteral("srt"))},
    };
    // The pattern is anchored at both ends, so a charenc that appears where no row asks for it
    // fails the match just as a missing one does.
    for (const auto &c : cases) {
        const QString stage = GenSubtitlesFilter(c.path, c.codePage);
        EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + c.pattern + QLatin1Char('$')).match(stage).hasMatch())
            << stage.toStdString() << " for " << c.codePage.toStdString();
    }
    // Without a copy there is no stage at all. A null result lets the caller leave the subtitle
    // out of the chain instead of naming a file that cannot be opened.
    EXPECT_TRUE(GenSubtitlesFilter(dir + QStringLiteral("/missing.srt"), QStringLiteral("UTF-8")).isNull());
}

// ---- Stream marks and volume ----

TEST(KWAVVideoArgvHelpersTest, StreamMarksByIdOrByIndex)
{
    // The streams have the ids 1 and -1 (video), 2 and 3 (audio) and 4 (subtitle). The ids differ
    // from the positions in the lists, so a mark that mixes up id and index shows: audio index 1
    // has to give 0:#3, not 0:#1.
    auto item = makeItem();
    auto subtitle = std::make_shared<KWTSubtitle>();
    subtitle->setSid(4);
    item->setVideoTracks({videoTrack(640, 360, 10, 25, 1), videoTrack(640, 360, 10, 25, -1)});
    item->setAudioTracks({audioTrack(2), audioTrack(3)});
    item->setSubtitleTracks({subtitle});
    item->setting()->setAudioIndex(1);
    item->setting()->setSubtitleIndex(0);
    KWConvertOptions options = makeOptions(makeTempDir());

    // The last argument chooses the form: bare for a -map option, in brackets for the input label
    // of a filter chain.
    EXPECT_EQ(GenVideoStreamMark(item.get(), options, false), QStringLiteral("0:#1"));
    EXPECT_EQ(GenVideoStreamMark(item.get(), options, true), QStringLiteral("[0:#1]"));
    EXPECT_EQ(GenAudioStreamMark(item.get(), options, false), QStringLiteral("0:#3"));
    EXPECT_EQ(GenSubtitleStreamMark(item.get(), options, true), QStringLiteral("[0:#4]"));

    // An id of -1 cannot be used as an address, so the mark falls back to the position among the
    // video streams, here 0:v:1.
    item->setting()->setVideoIndex(1);   // a stream without an id
    EXPECT_EQ(GenVideoStreamMark(item.get(), options, false), QStringLiteral("0:v:1"));
    item->setting()->setVideoIndex(0);

    // For these three containers the marks count by position although the tracks do have ids. The
    // audio stream with id 3 is addressed as 0:a:1, its index in the list.
    for (const char *format : {"Matroska", "WebM", "MPEG-PS"}) {
        item->setFileFormat(QString::fromLatin1(format));
        EXPECT_EQ(GenVideoStreamMark(item.get(), options, true), QStringLiteral("[0:v:0]")) << format;
        EXPECT_EQ(GenAudioStreamMark(item.get(), options, false), QStringLiteral("0:a:1")) << format;
        EXPECT_EQ(GenSubtitleStreamMark(item.get(), options, false), QStringLiteral("0:s:0")) << format;
    }
    // Going back to MPEG-4 first leaves the safe-mode engine as the one reason for the mark by
    // position in the next check.
    item->setFileFormat(QStringLiteral("MPEG-4"));
    options.safeModeEngine = 1;
    EXPECT_EQ(GenVideoStreamMark(item.get(), options, false), QStringLiteral("0:v:0"));

    // Index 5 lies beyond the two audio tracks. The mark is null then, so the caller has to check
    // it before writing a -map.
    item->setting()->setAudioIndex(5);
    EXPECT_TRUE(GenAudioStreamMark(item.get(), options, false).isNull());
}

TEST(KWAVVideoArgvHelpersTest, VolumeFactorKeepsTwoDecimals)
{
    auto item = makeItem();
    // The volume is a percentage and the filter takes a factor, so 40 becomes 0.40. At 100 there
    // is nothing to change and the result is null, while 0 still needs a filter, because it
    // silences the sound.
    const std::pair<unsigned, const char *> cases[] = {
        {100, nullptr}, {0, "volume=0.00[audio]"}, {40, "volume=0.40[audio]"}, {150, "volume=1.50[audio]"},
        {250, "volume=2.50[audio]"}, {300, "volume=3.00[audio]"},
    };
    for (const auto &[volume, filter] : cases) {
        item->setting()->setVolume(volume);
        if (filter)
            EXPECT_EQ(GenVolumeFilter(item.get()), QLatin1String(filter)) << volume;
        else
            EXPECT_TRUE(GenVolumeFilter(item.get()).isNull());
    }
    // General settings off: the volume is left alone, and comes back with the switch.
    item->setting()->setVolume(40);
    item->setting()->setGeneralEnable(false);
    EXPECT_TRUE(GenVolumeFilter(item.get()).isNull());
    item->setting()->setGeneralEnable(true);
    EXPECT_EQ(GenVolumeFilter(item.get()), QLatin1String("volume=0.40[audio]"));
}

// ---- The video filter chain ----

class KWAVVideoArgvFilterTest : public ::testing::Test {
protected:
    // An item addressed by index (its video stream has no id) with a profile of the resolution.
    std::shared_ptr<KWFileNode> item(int width, int height, const char *resolution = "keep origin")
    {
        // The resolution replaces the profile's default value, so a test picks the target size by
        // its text alone. With keep origin the picture's own size is the target.
        auto profile = makeProfile(h264ProfileDictionary(
            {{"VideoResolution", QVariantMap{{"DefaultValue", QString::fromLatin1(resolution)}}}}));
        auto node = makeItem(profile);
        node->setVideoTracks({videoTrack(width, height, 10, 25, -1)});
        return node;
    }
    // The burn flag decides whether the chosen subtitle is drawn into the picture. Roads that
    // carry the subtitle as a stream have no use for the subtitle stage.
    QString chain(const std::shared_ptr<KWFileNode> &node, const QString &extra = QString(), bool burn = true)
    {
        return GenVideoFilter(node.get(), options, extra, burn);
    }

    ScopedArgvTemporaryFolder temporary{makeTempDir()};
    KWConvertOptions options = makeOptions(makeTempDir());
};

TEST_F(KWAVVideoArgvFilterTest, NothingToDoGivesNoChain)
{
    // Both sides of 640x360 are multiples of 4 already, so not even a rounding scale is needed and
    // the chain is null. A size such as 642x362 would get one.
    EXPECT_TRUE(chain(item(640, 360)).isNull());
    auto rotated = item(640, 360);
    rotated->setting()->setRotationAngle(45);   // not a whole quarter turn
    EXPECT_TRUE(chain(rotated).isNull());
}

TEST_F(KWAVVideoArgvFilterTest, PictureStages)
{
    struct Case {
        const char *name;
        int width, height;
        const char *resolution;
        // Changes the node's settings and a copy of the options before the chain is built. The
        // options are copied for each row, so a deinterlace set in one row does not reach the
        // next.
        std::function<void(KWNodeSetting &, KWConvertOptions &)> change;
        const char *chain;
    };
    // The rectangle is given in fractions of the picture with its origin at the bottom left, while
    // the crop filter counts rows from the top. For 1920x1080 and (0.1, 0.1, 0.5, 0.5) the width
    // is 960, the height 540 and the left edge 192; the top row is 1080 - 108 - 540 = 432.
    const auto crop = [](float x, float y, float w, float h) {
        return [=](KWNodeSetting &s, KWConvertOptions &) {
            s.setCropEnable(true);
            s.setCropRectPercent({x, y, w, h});
        };
    };
    const auto none = [](KWNodeSetting &, KWConvertOptions &) {};
    // Scaled sizes go to the nearest multiple of 4, crops inwards. At the right edge of 642x362
    // the crop runs from column 481.5 to 642, which becomes 484 to 640 and so 156 wide. The 100/20
    // bars row covers rows 100 to 462, cut to 100 to 460, hence 360 high.
    const Case cases[] = {
        {"deinterlace and scale", 1280, 720, "640x480",
         [](KWNodeSetting &, KWConvertOptions &o) { o.deinterlace = 1; }, "[0:v:0]yadif=0,scale=640:360[video]"},
        {"deinterlace, scale and pad", 1280, 720, "640x480",
         [](KWNodeSetting &s, KWConvertOptions &o) {
             // Deinterlacing has to come before the scale, because scaling mixes neighbouring
             // lines and the two fields could no longer be told apart. The 1280x720 picture fits
             // 640x480 as 640x360, and the pad adds 60 rows above and below.
             o.deinterlace = 1;
             s.setAutoExpandToProfile(true);
         },
         "[0:v:0]yadif=0,scale=640:360,pad=640:480:(ow-iw)/2:(oh-ih)/2[video]"},
        {"keep origin rounds to 4", 642, 362, "keep origin", none, "[0:v:0]scale=644:364[video]"},
        {"crop, sides of 4", 640, 360, "keep origin", crop(0, 0, 0.5f, 0.5f), "[0:v:0]crop=320:180:0:180[video]"},
        {"crop of 1920x1080", 1920, 1080, "keep origin", crop(0.1f, 0.1f, 0.5f, 0.5f),
         "[0:v:0]crop=960:540:192:432[video]"},
        // A crop is rounded inwards to multiples of 4 (start up, end down), so it never takes a
        // row or column beside the chosen rectangle: the bottom-left quarter of 642x362 is columns
        // 0..321 and rows 181..362, cropped to 0..320 and 184..360.
        {"crop rounded inwards, keep origin", 642, 362, "keep origin", crop(0, 0, 0.5f, 0.5f),
         "[0:v:0]crop=320:176:0:184[video]"},
        {"left half of an odd size, keep origin", 642, 362, "keep origin", crop(0, 0, 0.5f, 1),
         "[0:v:0]crop=320:360:0:0[video]"},
        {"crop rounded inwards, profile size", 642, 362, "640x480", crop(0, 0, 0.5f, 0.5f),
         "[0:v:0]crop=320:176:0:184,scale=640:352[video]"},
        {"crop at the right edge", 642, 362, "keep origin", crop(0.75f, 0.5f, 0.25f, 0.5f),
         "[0:v:0]crop=156:180:484:0[video]"},
        {"whole picture crop of an odd size", 642, 362, "keep origin", crop(0, 0, 1, 1),
         "[0:v:0]crop=640:360:0:0[video]"},
        // Black-border proposals that keep bar rows past a multiple of 4 (rows 100..461 of a
        // 640x480 frame, rows 70..507 of PAL) lose them instead of growing into the bar.
        {"100/20 bars, top 100, height 362", 640, 480, "keep origin", crop(0, 18.0f / 480, 1, 362.0f / 480),
         "[0:v:0]crop=640:360:0:100[video]"},
        {"70/70 bars, top 69, height 437", 720, 576, "keep origin", crop(0, 70.0f / 576, 1, 437.0f / 576),
         "[0:v:0]crop=720:432:0:72[video]"},
        {"empty crop rectangle", 640, 360, "keep origin", crop(0, 0, 0, 0), nullptr},
        {"mirror", 640, 360, "keep origin", [](KWNodeSetting &s, KWConvertOptions &) { s.setMirror(true); },
         "[0:v:0]hflip[video]"},
        {"mirror between scale and pad", 1280, 720, "640x480",
         [](KWNodeSetting &s, KWConvertOptions &) {
             s.setMirror(true);
             s.setAutoExpandToProfile(true);
         },
         "[0:v:0]scale=640:360,hflip,pad=640:480:(ow-iw)/2:(oh-ih)/2[video]"},
        {"90", 640, 360, "keep origin", [](KWNodeSetting &s, KWConvertOptions &) { s.setRotationAngle(90); },
         "[0:v:0]transpose=dir=1[video]"},
        {"90 mirrored", 640, 360, "keep origin",
         [](KWNodeSetting &s, KWConvertOptions &) {
             // An angle that is not a multiple of 90 counts as the whole quarter turns it
             // contains, so 100 acts as 90, just as 45 acts as no turn.
             s.setRotationAngle(100);
             s.setMirror(true);
         },
         "[0:v:0]transpose=dir=1,hflip[video]"},
        {"180", 640, 360, "keep origin", [](KWNodeSetting &s, KWConvertOptions &) { s.setRotationAngle(180); },
         "[0:v:0]vflip,hflip[video]"},
        {"180 mirrored", 640, 360, "keep origin",
         [](KWNodeSetting &s, KWConvertOptions &) {
             // A half turn is a vertical and a horizontal flip. The mirror is another horizontal
             // flip, which cancels the first one and leaves vflip alone.
             s.setRotationAngle(180);
             s.setMirror(true);
         },
         "[0:v:0]vflip[video]"},
        {"270", 640, 360, "keep origin", [](KWNodeSetting &s, KWConvertOptions &) { s.setRotationAngle(270); },
         "[0:v:0]transpose=dir=2[video]"},
        // The turn comes first and the mirror after it, as the preview shows them.
        {"270 mirrored", 640, 360, "keep origin",
         [](KWNodeSetting &s, KWConvertOptions &) {
             s.setRotationAngle(270);
             s.setMirror(true);
         },
         "[0:v:0]transpose=dir=2,hflip[video]"},
        {"360", 640, 360, "keep origin", [](KWNodeSetting &s, KWConvertOptions &) { s.setRotationAngle(360); },
         nullptr},
        {"turns and mirror with general settings off", 640, 360, "keep origin",
         [](KWNodeSetting &s, KWConvertOptions &) {
             // General settings off silences the turn and the mirror together, and as nothing else
             // is left to do the chain is null.
             s.setRotationAngle(90);
             s.setMirror(true);
             s.setGeneralEnable(false);
         },
         nullptr},
        // A quarter turn in a chain that pads is fitted as turned (720x1280 into 640x480): the
        // scale works on the unturned picture, the pad receives 272x480.
        {"90 padded", 1280, 720, "640x480",
         [](KWNodeSetting &s, KWConvertOptions &) {
             // Turned, the picture is 720x1280 and fits the height of 480 with a width of 270,
             // rounded to 272. The scale runs before the transpose, so it names the sides the
             // other way round, 480:272.
             s.setRotationAngle(90);
             s.setAutoExpandToProfile(true);
         },
         "[0:v:0]scale=480:272,transpose=dir=1,pad=640:480:(ow-iw)/2:(oh-ih)/2[video]"},
        {"270 padded", 1280, 720, "720x576",
         [](KWNodeSetting &s, KWConvertOptions &) {
             // Here the turned width is 720 x 576 / 1280 = 324, a multiple of 4 already, so no
             // rounding shows.
             s.setRotationAngle(270);
             s.setAutoExpandToProfile(true);
         },
         "[0:v:0]scale=576:324,transpose=dir=2,pad=720:576:(ow-iw)/2:(oh-ih)/2[video]"},
        {"180 padded is fitted unturned", 1280, 720, "640x480",
         [](KWNodeSetting &s, KWConvertOptions &) {
             // A half turn leaves width and height where they are, so the fit is that of the
             // upright picture: 640x360.
             s.setRotationAngle(180);
             s.setAutoExpandToProfile(true);
         },
         "[0:v:0]scale=640:360,vflip,hflip,pad=640:480:(ow-iw)/2:(oh-ih)/2[video]"},
        // Without padding the turned picture is fitted too: 720x1280 into 640x480 is 270x480.
        {"90 without padding is fitted as turned", 1280, 720, "640x480",
         [](KWNodeSetting &s, KWConvertOptions &) { s.setRotationAngle(90); },
         "[0:v:0]scale=480:272,transpose=dir=1[video]"},
    };
    for (const Case &c : cases) {
        auto node = item(c.width, c.height, c.resolution);
        KWConvertOptions caseOptions = options;
        c.change(*node->setting(), caseOptions);
        // A null result and an empty string compare as equal in Qt, which is why rows without a
        // chain are checked with isNull below.
        const QString result = GenVideoFilter(node.get(), caseOptions, QString(), true);
        if (c.chain)
            EXPECT_EQ(result, QLatin1String(c.chain)) << c.name;
        else
            EXPECT_TRUE(result.isNull()) << c.name << ": " << result.toStdString();
    }
}

// The forced expansion pads as the item's switch would, and leaves the switch as it was.
TEST_F(KWAVVideoArgvFilterTest, ForcedExpansionPadsWithoutTouchingTheSetting)
{
    // Both states of the switch are tried, since forcing must give the same chain either way. The
    // last check builds the chain without forcing and expects a pad exactly when the item's own
    // switch is on.
    for (const bool own : {false, true}) {
        auto node = item(1280, 720, "640x480");
        node->setting()->setAutoExpandToProfile(own);
        const QString forced = GenVideoFilter(node.get(), options, QString(), true, KWExpandToProfile::Always);
        EXPECT_EQ(forced, QLatin1String("[0:v:0]scale=640:360,pad=640:480:(ow-iw)/2:(oh-ih)/2[video]")) << own;
        EXPECT_EQ(node->setting()->autoExpandToProfile(), own);
        const QString asSetting = GenVideoFilter(node.get(), options, QString(), true);
        EXPECT_EQ(asSetting.contains(QLatin1String("pad=")), own);
    }
}

TEST_F(KWAVVideoArgvFilterTest, ExtraStageComesLast)
{
    // The extra stage needs a labelled input even when the picture stages have nothing to do. The
    // null filter, which passes frames on unchanged, then stands in for the main chain and carries
    // the label.
    const QString extra = QString::fromLatin1(kKWSafeModeFilterStage);
    EXPECT_EQ(chain(item(640, 360), extra), QStringLiteral("[0:v:0]null[VDAPD];[VDAPD]setpts=N/(FRAME_RATE*TB)[video]"));

    auto external = item(640, 360);
    const QString srt = writeFile(makeTempDir() + QStringLiteral("/movie.srt"), kSubRipCue);
    external->addExtraSubtitle(srt);
    external->setExtraSubtitleCodePage(QStringLiteral("UTF-8"));
    external->setting()->setSubtitleIndex(0);
    // Each later stage reads the label that the stage before it wrote: VA leads from the main
    // chain into the subtitles, VDAPD from there into the extra stage, and the last output is
    // called video. A label without its partner would make the graph invalid.
    const QRegularExpression form(
        QStringLiteral("^\\[0:v:0\\]null\\[VA\\];\\[VA\\]subtitles=filename=[^\\[]+/vrsub\\w+\\.srt\\[VDAPD\\];"
                       "\\[VDAPD\\]setpts=N/\\(FRAME_RATE\\*TB\\)\\[video\\]$"));
    const QString result = chain(external, extra);
    EXPECT_TRUE(form.match(result).hasMatch()) << result.toStdString();
    EXPECT_TRUE(chain(external, QString(), false).isNull()) << "without burning, the subtitle index is ignored";
}

TEST_F(KWAVVideoArgvFilterTest, PictureSubtitleIsScaledUnlessTheOutputIsLarger)
{
    // The codec id marks the track as a picture subtitle, which cannot go through the subtitles
    // filter. It is read as a second input stream, laid over the video at the bottom centre, and
    // its colour is removed by setting both chroma planes to the neutral 128.
    const auto withPictureSubtitle = [&](const char *resolution) {
        auto node = item(720, 480, resolution);
        auto subtitle = std::make_shared<KWTSubtitle>();
        subtitle->setCodecID(QStringLiteral("S_VOBSUB"));
        node->setSubtitleTracks({subtitle});
        node->setting()->setSubtitleIndex(0);
        node->setting()->setAutoExpandToProfile(true);
        return node;
    };
    // The 720x480 source fits 640x360 as 540x360 and is padded to full width. The output is
    // smaller than the source, so the subtitle picture is scaled to the padded size, 640x360, not
    // to the 540 columns of the film.
    EXPECT_EQ(chain(withPictureSubtitle("640x360")),
              QStringLiteral("[0:v:0]scale=540:360,pad=640:360:(ow-iw)/2:(oh-ih)/2[VA];[0:s:0]scale=640:360,"
                             "lut=u=128:v=128[sub];[VA][sub]overlay=main_w/2-overlay_w/2:main_h-overlay_h[video]"));
    // Turned, the picture subtitle is scaled to the turned output (480x720 fitted into 640x360).
    auto turned = withPictureSubtitle("640x360");
    turned->setting()->setRotationAngle(90);
    EXPECT_EQ(chain(turned),
              QStringLiteral("[0:v:0]scale=360:240,transpose=dir=1,pad=640:360:(ow-iw)/2:(oh-ih)/2[VA];[0:s:0]scale=640:360,"
                             "lut=u=128:v=128[sub];[VA][sub]overlay=main_w/2-overlay_w/2:main_h-overlay_h[video]"));
    // Without a pad the output is the turned picture itself, 240x360, so the subtitle is scaled to
    // that size and not to the profile's 640x360.
    auto turnedUnpadded = withPictureSubtitle("640x360");
    turnedUnpadded->setting()->setRotationAngle(90);
    turnedUnpadded->setting()->setAutoExpandToProfile(false);
    EXPECT_EQ(chain(turnedUnpadded),
              QStringLiteral("[0:v:0]scale=360:240,transpose=dir=1[VA];[0:s:0]scale=240:360,"
                             "lut=u=128:v=128[sub];[VA][sub]overlay=main_w/2-overlay_w/2:main_h-overlay_h[video]"));
    // The output is larger than the source here (480 rows grow to 720), so the subtitle keeps its
    // own size and the chain has no scale for it.
    EXPECT_EQ(chain(withPictureSubtitle("1280x720")),
              QStringLiteral("[0:v:0]scale=1080:720,pad=1280:720:(ow-iw)/2:(oh-ih)/2[VA];[0:s:0]lut=u=128:v=128[sub];"
                             "[VA][sub]overlay=main_w/2-overlay_w/2:main_h-overlay_h[video]"));
}

TEST_F(KWAVVideoArgvFilterTest, WatermarkIsLaidOutInThePictureTheOutputShows)
{
    auto node = item(1280, 720, "640x360");
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    const QString logoPath = makeTempDir() + QStringLiteral("/logo.png");
    ASSERT_TRUE(logo.save(logoPath));
    node->setEnableWatermark(true);
    node->setTypeOfWatermark(0);
    node->setImagePathOfWatermark(logoPath);
    // The box is given in fractions with the origin at the bottom left, like the crop. In the
    // 640x360 output it is 192 wide and 108 high with its left edge at 192, and its top is worked
    // out as 1 - 0.3 - 0.3 of the height.
    node->setting()->setWatermarkRectPercent({0.3f, 0.3f, 0.3f, 0.3f});
    node->setWatermarkTransparency(30);

    const QString result = chain(node);
    // 1 - 0.3 - 0.3 in single precision is just below 0.4: 360 x that truncates to 143.
    const QRegularExpression form(QStringLiteral(
        "^\\[0:v:0\\]scale=640:360\\[VB\\];movie=(.+/vrwm\\w+\\.png)\\[WM\\];\\[VB\\]\\[WM\\]overlay=192:143\\[video\\]$"));
    const QRegularExpressionMatch match = form.match(result);
    ASSERT_TRUE(match.hasMatch()) << result.toStdString();
    // The stage does not use the user's logo directly but a picture written to the temporary
    // folder. It already has the size of the box, 192x108 instead of the logo's 40x20, so the
    // graph needs no scale for it.
    const QImage picture(match.captured(1));
    EXPECT_EQ(picture.size(), QSize(192, 108));
    EXPECT_EQ(QFileInfo(match.captured(1)).path(), temporary.folder());

    // With a subtitle as well, both stages follow the main chain.
    const QString srt = writeFile(makeTempDir() + QStringLiteral("/movie.srt"), kSubRipCue);
    node->addExtraSubtitle(srt);
    node->setting()->setSubtitleIndex(0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[0:v:0\\]scale=640:360\\[VA\\];\\[VA\\]subtitles=filename=[^;]+"
                                                  "\\[VB\\];movie=[^;]+\\[WM\\];\\[VB\\]\\[WM\\]overlay=192:143\\[video\\]$"))
                    .match(chain(node))
                    .hasMatch())
        << chain(node).toStdString();

    // A quarter turn lays the watermark out on the turned picture (202 x 360, 720 x 1280 fitted into
    // 640 x 360), so it lands inside the frame.
    node->setting()->setSubtitleIndex(-1);
    // The layout uses the fitted width of 202, not the 204 that the scale rounds to: 0.3 x 202
    // truncates to 60, while 204 would give 61.
    node->setting()->setRotationAngle(270);
    const QRegularExpression turned(QStringLiteral(
        "^\\[0:v:0\\]scale=360:204,transpose=dir=2\\[VB\\];movie=(.+/vrwm\\w+\\.png)\\[WM\\];"
        "\\[VB\\]\\[WM\\]overlay=60:143\\[video\\]$"));
    const QRegularExpressionMatch turnedMatch = turned.match(chain(node));
    ASSERT_TRUE(turnedMatch.hasMatch()) << chain(node).toStdString();
    EXPECT_EQ(QImage(turnedMatch.captured(1)).size(), QSize(60, 108));
    node->setting()->setRotationAngle(0);

    // The watermark lies in the picture the output shows: the crop's (here 640 x 720 of the
    // middle, fitted to 320 x 360), the picture inside a pad (640 x 360 in 640 x 480, 60 rows
    // down); a box
    // that would pass the picture's edge is moved back inside it.
    const struct {
        const char *name;
        const char *resolution;
        std::function<void(KWNodeSetting &)> change;
        // A piece of a regular expression, matched against the end of the chain right before the
        // video label. Brackets therefore need their backslashes here.
        const char *overlay;
        QSize box;
    } layouts[] = {
        {"cropped", "640x360", [](KWNodeSetting &s) {
             s.setCropEnable(true);
             s.setCropRectPercent({0.25f, 0, 0.5f, 1});
         }, "crop=640:720:320:0,scale=320:360\\[VB\\].*overlay=96:143", {96, 108}},
        {"padded", "640x480", [](KWNodeSetting &s) { s.setAutoExpandToProfile(true); }, "overlay=192:203", {192, 108}},
        {"past the right and bottom edges", "640x360", [](KWNodeSetting &s) { s.setWatermarkRectPercent({0.8f, -0.1f, 0.3f, 0.3f}); },
         "overlay=448:252", {192, 108}},
    };
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.name);
        auto placed = item(1280, 720, layout.resolution);
        placed->setEnableWatermark(true);
        placed->setTypeOfWatermark(0);
        placed->setImagePathOfWatermark(logoPath);
        placed->setting()->setWatermarkRectPercent({0.3f, 0.3f, 0.3f, 0.3f});
        // This has to follow the default rectangle set above, because the last layout replaces it
        // with one of its own.
        layout.change(*placed->setting());
        const QString laidOut = chain(placed);
        const QRegularExpressionMatch found =
            QRegularExpression(QStringLiteral("movie=(.+/vrwm\\w+\\.png)\\[WM\\]")).match(laidOut);
        ASSERT_TRUE(found.hasMatch()) << laidOut.toStdString();
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(layout.overlay) + QStringLiteral("\\[video\\]$"))
                        .match(laidOut)
                        .hasMatch())
            << laidOut.toStdString();
        EXPECT_EQ(QImage(found.captured(1)).size(), layout.box);
    }

    // The node has its rotation back at 0 and no subtitle by now, so with the watermark picture
    // missing just the scale to the profile's size is left.
    node->setImagePathOfWatermark(makeTempDir() + QStringLiteral("/missing.png"));
    EXPECT_EQ(chain(node), QStringLiteral("[0:v:0]scale=640:360[video]")) << "no picture, no stage";
}

TEST_F(KWAVVideoArgvFilterTest, FolderNamesAreEscapedInTheGraph)
{
    const QString hostile = makeTempDir() + QStringLiteral("/a:b, c'd [e]; f");
    ASSERT_TRUE(QDir().mkpath(hostile));
    // The folder replaces the fixture's own one before the chain is built, as the subtitle copy is
    // written there and its path goes into the graph.
    KWAVVideoArgvSetTemporaryFolder(hostile);
    auto node = item(640, 360);
    node->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/movie.srt"), kSubRipCue));
    node->setting()->setSubtitleIndex(0);
    const QString result = chain(node);
    const QString escaped = KWFilterGraphValue(hostile);
    EXPECT_TRUE(result.startsWith(QStringLiteral("[0:v:0]null[VA];[VA]subtitles=filename=") + escaped + QStringLiteral("/vrsub")))
        << result.toStdString();
    // The check above builds its expectation with KWFilterGraphValue itself and would miss an
    // error in that function. This one spells out the escaped text, in which the space becomes
    // three backslashes and a space, and the bracket one backslash and a bracket.
    EXPECT_TRUE(result.contains(QStringLiteral("a\\\\:b\\,\\\\\\ c\\\\\\'d\\\\\\ \\[e\\]\\;\\\\\\ f"))) << result.toStdString();
}

// ---- The road with a subtitle carried as a stream ----

void codec(KWVideoArgvPass &pass)
{
    pass.append("-c:v");
    pass.append("libxvid");
}

// A minimal road for the carried subtitle: it writes no thread count, takes its codec words from
// the function above and lets KWBuildVideoArgument add the subtitle as a stream of its own. The
// tests compare the complete argument vector, so a change to one of these fields shows up in all
// of them that spell it out.
const KWVideoArgvRoad kStreamRoad = {
    .builder = "TestStreamSubtitleRoad",
    .threads = KWThreadsRule::Never,
    .keepOriginRate = &kKWKeepOriginRateFromSource,
    .videoCodec = codec,
    .subtitles = KWSubtitleMode::MuxStream,
    .containerFormat = "matroska",
};

class KWAVVideoArgvStreamRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        node = makeItem();
        // Frame rate and aspect are set to keep origin so that neither adds words to the vector.
        // The expected texts below would otherwise contain the defaults of the test profile.
        node->profile()->videoFrameRate()->setCurrentValue(QStringLiteral("keep origin"));
        node->profile()->videoAspect()->setCurrentValue(QStringLiteral("keep origin"));
    }
    QString build()
    {
        // The holder keeps the argument alive while its words are copied into the string, so build
        // can be called repeatedly within one test after settings were changed.
        Argument argument(KWBuildVideoArgument(kStreamRoad, node.get(), 0, options));
        return words(argument.get()).join(QLatin1Char(' '));
    }

    ScopedArgvTemporaryFolder temporary{makeTempDir()};
    QString out = makeTempDir();
    // The options are made from out, so out has to be declared before them: members are
    // initialised in the order of their declaration.
    KWConvertOptions options = makeOptions(out);
    std::shared_ptr<KWFileNode> node;
};

// The trim follows the last input, so it cuts the picture and the subtitle file alike; the
// subtitle file is a copy already cut to the trim, on the source's clock.
TEST_F(KWAVVideoArgvStreamRoadTest, ExternalSubtitleIsASecondInputBeforeTheTrim)
{
    node->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/movie.srt"),
                                     "1\n00:00:08,000 --> 00:00:12,500\nAcross the start\n\n"
                                     "2\n00:00:55,000 --> 00:00:56,000\nAfter the end\n"));
    node->setting()->setSubtitleIndex(0);
    node->setting()->setTrimEnable(true);
    // The trim is given in fractions of the duration. For this item 0.1 and 0.5 give -ss 10 and -t
    // 40, the length and not the end. The first cue, 8 to 12.5 s, is therefore clipped to begin at
    // 10 s, and the second, at 55 s, lies past the end at 50 s and is dropped.
    node->setting()->setTrimStartPercent(0.1f);
    node->setting()->setTrimEndPercent(0.5f);
    const QRegularExpression form(QStringLiteral(
        "^encoder -d -y -i /media/source.mp4 -f srt -i (\\S+/vrsubcut\\w+\\.srt) -ss 10 -t 40 -b:v 1500k "
        "-c:v libxvid -c:a aac -b:a 128k -ar 44100 -ac 2 -c:s copy -map 0:#1 -map 0:#2 -map 1:0 -f matroska "
        "-map_chapters -1 \\S+/clip\\.mp4$"));
    const QString vector = build();
    const QRegularExpressionMatch match = form.match(vector);
    ASSERT_TRUE(match.hasMatch()) << vector.toStdString();
    // The cut copy is opened after build has returned and its argument is gone, so the file must
    // live longer than the argument. An encoder started later still has to find it.
    QFile cut(match.captured(1));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    EXPECT_EQ(cut.readAll().toStdString(), "1\n00:00:10,000 --> 00:00:12,500\nAcross the start\n\n");
}

// An ASS file that the encoder reads but whose event the cutter cannot: kept uncut it would show
// at the wrong times, so the trimmed item converts without it, and the user is told.
TEST_F(KWAVVideoArgvStreamRoadTest, ATrimmedSubtitleTheCutterCannotReadIsLeftOut)
{
    // One readable event does not save the file: the end time "soon" of the second makes the
    // cutter refuse the whole text rather than drop that one event silently.
    node->addExtraSubtitle(writeFile(makeTempDir() + QStringLiteral("/broken.ass"),
                                     "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                                     "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                     "Dialogue: 0,0:00:12.00,0:00:14.00,Default,,0,0,0,,Fine\n"
                                     "Dialogue: 0,0:00:15.00,soon,Default,,0,0,0,,Broken\n"));
    node->setting()->setSubtitleIndex(0);
    node->setting()->setTrimEnable(true);
    node->setting()->setTrimStartPercent(0.1f);
    node->setting()->setTrimEndPercent(0.5f);
    // Notes collect until they are taken, so older ones are emptied here. The comparison at the
    // end then sees the notes of this build alone.
    KWVideoConverterTakeNotes();
    const QString vector = build();
    // Input and mapping have to go together. A -map 1:0 without the second input would point to an
    // input that does not exist and make the encoder fail.
    EXPECT_FALSE(vector.contains(QStringLiteral(" -f ass"))) << vector.toStdString();
    EXPECT_FALSE(vector.contains(QStringLiteral("-map 1:0"))) << vector.toStdString();
    EXPECT_EQ(KWVideoConverterTakeNotes(),
              QStringList{QStringLiteral("The subtitle file \"broken.ass\" could not be read; \"source.mp4\" was converted "
                                         "without it.")});
}

// Cues cut to the seconds 4 to 9: a cue on screen at the start begins there, one past the end
// ends there, cues wholly outside (or only touching the cut) are left out. SRT is read as the
// encoder reads it, blank lines or none; a text the cutter cannot read gives no cut at all.
TEST(KWAVVideoArgvSubtitleCutTest, CuesAreClippedToTheCut)
{
    constexpr KWSubtitleTextFormat srt = KWSubtitleTextFormat::SubRip;
    constexpr KWSubtitleTextFormat ass = KWSubtitleTextFormat::ASS;
    // Stands for a result without a value. It keeps a text that cannot be read apart from one that
    // was read but has no cue inside the cut, which gives an empty text.
    const QByteArray kUnreadable = "(unreadable)";
    const char *const assHead = "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                                "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    struct Row {
        const char *name;
        KWSubtitleTextFormat format;
        QByteArray text;
        QByteArray cut;
    };
    // SRT cues are numbered anew from 1. The digits after the seconds are read as a count of
    // milliseconds, so 05.5 becomes 05,005. A line of digits counts as a cue number when a time
    // line follows directly: the 7 before "to the end" stays text, the 8 before a time line does
    // not. A cue without length inside the cut is kept, while one that ends exactly at the start
    // is dropped.
    const Row rows[] = {
        {"srt: before, across the start, inside, across the end, after", srt,
         "1\n00:00:01,000 --> 00:00:02,000\nBefore\n\n2\n00:00:03,250 --> 00:00:06,000\nAcross|start\n\n"
         "3\n00:00:06,500 --> 00:00:06,900\nInside\non two lines\n\n4\n00:00:07,000 --> 00:00:11,000\nAcross end\n\n"
         "5\n00:00:09,000 --> 00:00:10,000\nAfter\n",
         "1\n00:00:04,000 --> 00:00:06,000\nAcross|start\n\n2\n00:00:06,500 --> 00:00:06,900\nInside\non two lines\n\n"
         "3\n00:00:07,000 --> 00:00:09,000\nAcross end\n\n"},
        {"srt: cues that only touch the cut", srt,
         "1\n00:00:02,000 --> 00:00:04,000\nEnds at the start\n\n2\n00:00:09,000 --> 00:00:12,000\nAt the end\n", ""},
        {"srt: no time, points, positions, CRLF, a byte-order mark, no numbers", srt,
         "\xEF\xBB\xBF" "1\r\n00:00:05.5 --> 00:00:08.000 X1:10 X2:20\r\nPoint\r\n\r\nno time here\r\n\r\n"
         "00:00:08,000 --> 00:00:08,000\r\nNo length\r\n",
         "1\n00:00:05,005 --> 00:00:08,000\nPoint\nno time here\n\n2\n00:00:08,000 --> 00:00:08,000\nNo length\n\n"},
        {"srt: a byte-order mark directly before the first time line", srt,
         "\xEF\xBB\xBF" "00:00:03,000 --> 00:00:05,000\r\nFirst\r\n\r\n00:00:06,000 --> 00:00:07,000\r\nSecond\r\n",
         "1\n00:00:04,000 --> 00:00:05,000\nFirst\n\n2\n00:00:06,000 --> 00:00:07,000\nSecond\n\n"},
        {"srt: no blank lines between the cues", srt,
         "1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:03,000 --> 00:00:05,000\nTwo\n3\n00:00:05,500 --> 00:00:06,000\n"
         "Three\non two lines\n4\n00:00:08,000 --> 00:00:12,000\nFour\n5\n00:00:13,000 --> 00:00:14,000\nFive\n",
         "1\n00:00:04,000 --> 00:00:05,000\nTwo\n\n2\n00:00:05,500 --> 00:00:06,000\nThree\non two lines\n\n"
         "3\n00:00:08,000 --> 00:00:09,000\nFour\n\n"},
        {"srt: numbers as text, a cue without text, blank lines inside a cue", srt,
         "00:00:04,500 --> 00:00:05,000\n42 apples\n00:00:05,000 --> 00:00:05,500\n\n00:00:06,000 --> 00:00:07,000\n"
         "Count\n\n7\nto the end\n8\n00:00:07,500 --> 00:00:08,000\n1999\n",
         "1\n00:00:04,500 --> 00:00:05,000\n42 apples\n\n2\n00:00:06,000 --> 00:00:07,000\nCount\n7\nto the end\n\n"
         "3\n00:00:07,500 --> 00:00:08,000\n1999\n\n"},
        {"srt: hours", srt, "7\n100:00:00,000 --> 100:00:09,000\nLong\n", ""},
        {"ass: header kept, events clipped, dropped, commas in the text kept", ass,
         QByteArray(assHead) + "Dialogue: 0,0:00:03.00,0:00:06.00,Default,,0,0,0,,Across, the start\n"
             "Comment: 0,0:00:05.00,0:00:05.50,Default,,0,0,0,,A note\n"
             "Dialogue: 1,0:00:01.00,0:00:02.00,Default,,0,0,0,,Before\n"
             "Dialogue: 0,0:00:07.25,0:00:11.00,Top,,0,0,0,,{\\i1}Across{\\i0} the end\n",
         QByteArray(assHead) + "Dialogue: 0,0:00:04.00,0:00:06.00,Default,,0,0,0,,Across, the start\n"
             "Comment: 0,0:00:05.00,0:00:05.50,Default,,0,0,0,,A note\n"
             "Dialogue: 0,0:00:07.25,0:00:09.00,Top,,0,0,0,,{\\i1}Across{\\i0} the end\n"},
        {"ssa: the first field is Marked", ass,
         "[Events]\r\nDialogue: Marked=0,0:00:03.00,0:00:05.00,Default,NTP,0,0,0,!Effect,Text\r\n",
         "[Events]\nDialogue: Marked=0,0:00:04.00,0:00:05.00,Default,NTP,0,0,0,!Effect,Text\n"},
        // Kept as they stand, these would show at the wrong times.
        {"srt: lines but no time line", srt, "1\n00:00:05 --> 00:00:06\nNo milliseconds\n", kUnreadable},
        {"ass: an event without times", ass,
         "[Events]\nDialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Fine\nDialogue: broken\n", kUnreadable},
        {"srt: nothing but blank lines", srt, "\r\n\n", ""},
    };
    for (const Row &row : rows) {
        // The bounds are in milliseconds. A missing value is turned into the marker text, so one
        // comparison covers cuts, empty cuts and refusals.
        EXPECT_EQ(KWCutSubtitleText(row.text, row.format, 4000, 9000).value_or(kUnreadable).toStdString(),
                  row.cut.toStdString())
            << row.name;
    }
}

TEST_F(KWAVVideoArgvStreamRoadTest, InnerSubtitleIsMappedAndNoneGivesSnInsideTheMapping)
{
    // An inner subtitle needs no second input: it is mapped from the source by its id 5 as 0:#5
    // and copied, next to picture and sound.
    auto subtitle = std::make_shared<KWTSubtitle>();
    subtitle->setSid(5);
    subtitle->setCodecID(QStringLiteral("S_TEXT/UTF8"));
    node->setSubtitleTracks({subtitle});
    node->setting()->setSubtitleIndex(0);
    EXPECT_EQ(build(), QStringLiteral("encoder -d -y -i /media/source.mp4 -b:v 1500k -c:v libxvid -c:a aac -b:a 128k "
                                      "-ar 44100 -ac 2 -c:s copy -map 0:#1 -map 0:#2 -map 0:#5 -f matroska %1/clip.mp4")
                           .arg(out));

    node->setting()->setSubtitleIndex(-1);
    // With streams that are not the same the mapping is written out, and -sn stands right after
    // the maps. In the last check below, with the same streams, both the maps and -sn are absent.
    node->setSameStreams(false);
    EXPECT_EQ(build(), QStringLiteral("encoder -d -y -i /media/source.mp4 -b:v 1500k -c:v libxvid -c:a aac -b:a 128k "
                                      "-ar 44100 -ac 2 -map 0:#1 -map 0:#2 -sn -f matroska %1/clip.mp4")
                           .arg(out));
    node->setSameStreams(true);
    options.safeModeEngine = 1;   // the source's rate is written with the safe-mode engine
    EXPECT_EQ(build(), QStringLiteral("encoder -d -y -i /media/source.mp4 -r 30000/1001 -b:v 1500k -c:v libxvid "
                                      "-c:a aac -b:a 128k -ar 44100 -ac 2 -f matroska %1/clip.mp4")
                           .arg(out));
}

} // namespace
