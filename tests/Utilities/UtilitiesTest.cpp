#include "Utilities/KWOutputPath.h"
#include "Utilities/Utilities.h"

#include "Utilities/ZQAction.h"
#include "platform/KWPlatformActions.h"
#include "platform/KWUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLocale>
#include <QtGui/QPainter>

#include <cerrno>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using velmora::test::makeTempDir;
using velmora::test::writeFile;

namespace {

TEST(Utilities, FormatDuration)
{
    const struct { long long seconds; const char *text; } cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {61, "00:01:01"}, {599, "00:09:59"}, {600, "00:10:00"},
        {3661, "01:01:01"}, {35999, "09:59:59"}, {36000, "10:00:00"}, {-59, "00:00:59"},
        {360000, "100:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KWFormatDuration(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(Utilities, CompareVersions)
{
    const struct { const char *a, *b; int result; } cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"3.0", "2.9.9", 1}, {"2.9.9", "3.0", -1},
        {"1.2", "1.2.0", 0}, {"1.2.0", "1.2", 0}, {"1.2.1", "1.2", 1}, {"2", "1.0", 1},
        {"1.0", "1.0", 0}, {"1.0b", "1.0", 0}, {"", "0", 0}, {"2.0.1", "2.0.10", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KWCompareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.result)
            << c.a << " vs " << c.b;
}

TEST(Utilities, AspectFitSize)
{
    EXPECT_EQ(KWAspectFitSize(1920, 1080, 342, 222), QSize(342, 192));
    EXPECT_EQ(KWAspectFitSize(1080, 1920, 342, 222), QSize(124, 222));
    EXPECT_EQ(KWAspectFitSize(640, 480, 320, 240), QSize(320, 240));   // same aspect: the box
    EXPECT_EQ(KWAspectFitSize(640.0f, 480.00001f, 320, 240), QSize(320, 240));
    // Degenerate sources never turn NaN or infinity into a size.
    EXPECT_EQ(KWAspectFitSize(0, 0, 160, 120), QSize(160, 120));
    EXPECT_EQ(KWAspectFitSize(1920, 0, 160, 120), QSize(160, 120));
    EXPECT_EQ(KWAspectFitSize(1920, 1080, 0, 0), QSize(0, 0));
}

TEST(Utilities, DatedNameStampUsesATwelveHourClock)
{
    const QString am = QLocale::system().amText();
    const QString pm = QLocale::system().pmText();
    const struct { int hour; const QString &marker; const char *clock; } cases[] = {
        {0, am, "12.55.39"}, {1, am, "01.55.39"}, {11, am, "11.55.39"},
        {12, pm, "12.55.39"}, {13, pm, "01.55.39"}, {23, pm, "11.55.39"},
    };
    for (const auto &c : cases) {
        const QDateTime moment(QDate(2026, 3, 4), QTime(c.hour, 55, 39));
        EXPECT_EQ(KWDatedNameStamp(moment), QStringLiteral("2026-03-04 at %1 %2").arg(c.marker, QLatin1String(c.clock)))
            << c.hour;
    }
}

TEST(Utilities, UniquePathInARealFolder)
{
    const QString dir = makeTempDir();
    EXPECT_EQ(KWUniquePath(dir, QStringLiteral("movie.mp4"), 0), dir + "/movie.mp4");
    writeFile(dir + "/movie.mp4", "x");
    EXPECT_EQ(KWUniquePath(dir, QStringLiteral("movie.mp4"), 0), dir + "/movie (1).mp4");
    writeFile(dir + "/movie (1).mp4", "x");
    QDir().mkdir(dir + "/movie (2).mp4");   // a folder takes the name too
    EXPECT_EQ(KWUniquePath(dir, QStringLiteral("movie.mp4"), 0), dir + "/movie (3).mp4");
    // A folder ending in "/" is not doubled; a caller passing 1 starts at the numbered form.
    EXPECT_EQ(KWUniquePath(dir + "/", QStringLiteral("clip.mov"), 1), dir + "/clip (1).mov");
    EXPECT_EQ(KWUniquePath(dir + "/", QStringLiteral("clip.mov"), 0), dir + "/clip.mov");
    writeFile(dir + "/archive.tar.gz", "x");
    EXPECT_EQ(KWUniquePath(dir, QStringLiteral("archive.tar.gz"), 0), dir + "/archive.tar (1).gz");
    writeFile(dir + "/noext", "x");
    EXPECT_EQ(KWUniquePath(dir, QStringLiteral("noext"), 0), dir + "/noext (1)");
}

TEST(Utilities, FileTypeTables)
{
    const QStringList video = KWSupportedVideoExtensions();
    EXPECT_EQ(video.size(), 61);
    EXPECT_EQ(video.first(), "asf");
    EXPECT_EQ(video.last(), "xvid");
    EXPECT_EQ(QStringList(video).removeDuplicates(), 0);
    EXPECT_EQ(KWSupportedVideoExtensionTable().size(), 61);
    const struct { const char *path; bool accepted; } files[] = {
        {"/x/MOVIE.MKV", true}, {"clip.mp4", true}, {"a.b.webm", true}, {"/x/noextension", false},
        {"/x/movie.mkv.txt", false}, {"photo.jpg", false},
    };
    for (const auto &f : files)
        EXPECT_EQ(KWIsSupportedVideoFile(QString::fromLatin1(f.path)), f.accepted) << f.path;
    EXPECT_EQ(KWWatermarkImageTypes(), (QStringList{"jpg", "jpeg", "png", "tiff", "tif", "bmp"}));
    EXPECT_TRUE(KWIsImageExtension("BMPF"));
    EXPECT_FALSE(KWIsImageExtension("gif"));
}

TEST(Utilities, BundleFacts)
{
    EXPECT_EQ(KWBundleName(), "Velmora");
    EXPECT_FALSE(KWBundleShortVersion().isEmpty());
    EXPECT_EQ(KWLogReportTitle(), QStringLiteral("Velmora [1080] (%1) log").arg(KWBundleShortVersion()));
    EXPECT_GE(KWProcessorCount(), 1);

    // Without the application folder's Info.plist the readers fall back.
    const QByteArray saved = qgetenv("VELMORA_BUNDLE_PATH");
    qputenv("VELMORA_BUNDLE_PATH", makeTempDir().toUtf8());
    EXPECT_EQ(KWBundleName(), "");
    EXPECT_EQ(KWBundleShortVersion(), "0.0.0");
    qputenv("VELMORA_BUNDLE_PATH", saved);
}

TEST(Utilities, AnEmptyFolderNamesNoPlace)
{
    // Neither "" nor null may stand for the root folder.
    for (const QString &folder : {QString(), QStringLiteral("")}) {
        SCOPED_TRACE(folder.isNull() ? "null" : "empty");
        EXPECT_TRUE(KWUniquePath(folder, QStringLiteral("movie.mp4"), 0).isNull());
        EXPECT_TRUE(KWUniquePath(folder, QStringLiteral("movie.mp4"), 1).isNull());
        EXPECT_FALSE(KWCreateDirectory(folder));
        // The output rule falls back to the home folder instead.
        EXPECT_EQ(KWOutputFilePath(folder, QStringLiteral("movie"), QString(), QStringLiteral("mp4")),
                  QDir::homePath() + QStringLiteral("/movie.mp4"));
    }
}

TEST(Utilities, OutputNamesTakeTheExtensionTheOutputPathWrites)
{
    // earlier: the extension an earlier profile gave the name.
    struct Case {
        QString name, extension, expected;
        QString earlier = {};
    } cases[] = {
        {"Episode 1.1", "mp4", "Episode 1.1.mp4"},   // a dotted name has no media extension
        {"clip", "mp4", "clip.mp4"},
        {"clip.MP4", "mp4", "clip.MP4"},             // the same extension keeps its letter case
        {"clip.avi", "mkv", "clip.mkv"},
        {"clip.avi.mp4", "mp4", "clip.avi.mp4"},
        {"clip.mp4", "m4v", "clip.mp4"},             // mp4 and m4v keep each other
        {"clip", "", "clip"},
        {"", "mp4", ""},
        // What an earlier profile gave is taken off, a known media extension or not.
        {"ACCEPT_DVD.iso", "mp3", "ACCEPT_DVD.mp3", "iso"},
        {"Lecture 3.1.MP3", "avi", "Lecture 3.1.avi", "mp3"},
        {"clip.avi.mp4", "mkv", "clip.avi.mkv", "mp4"},
        {"renamed.avi", "mkv", "renamed.mkv", "mp3"},   // renamed since: its own media extension goes
        {".iso", "mp3", ".iso.mp3", "iso"},             // nothing before the extension
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.extension.toStdString() + " / " + c.earlier.toStdString());
        EXPECT_EQ(KWOutputNameForExtension(c.name, c.extension, c.earlier), c.expected);
        // The same file name as the output path of that name and extension.
        if (!c.name.isEmpty() && !c.extension.isEmpty() && c.earlier.isEmpty()) {
            const QString folder = makeTempDir();
            EXPECT_EQ(KWOutputFilePath(folder, c.name, QString(), c.extension), folder + QLatin1Char('/') + c.expected);
        }
    }
}

TEST(Utilities, MediaExtensionsOfNames)
{
    struct Case {
        QString name, suffix, extension, base;
    } cases[] = {
        {"clip.MP4", "", "MP4", "clip"},
        {"a.b.c.avi", "mp4", "avi", "a.b.c"},
        {"Holiday.2012", "mp4", "", "Holiday.2012"},
        {"Lecture 3.1", "", "", "Lecture 3.1"},
        {"song.m4a", "m4a", "m4a", "song"},   // the profile's own suffix counts too
        {"song.m4a", "mp4", "", "song.m4a"},
        {"noext", "mp4", "", "noext"},
        {"trailing.", "mp4", "", "trailing."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.suffix.toStdString());
        EXPECT_EQ(KWMediaExtensionOfName(c.name, c.suffix), c.extension);
        EXPECT_EQ(KWNameWithoutMediaExtension(c.name, c.suffix), c.base);
    }
    EXPECT_TRUE(KWNameWithoutMediaExtension(QString()).isNull());
}

// The probe answers with the system's reason for a folder that takes no new file (missing,
// immutable or read-only) and for one whose file cannot grow (a full disk; here a file-size
// limit, which fails the same write), and leaves nothing behind in a folder that takes files.
TEST(Utilities, FolderWriteProblemNamesTheSystemsReason)
{
    const QString writable = makeTempDir();
    EXPECT_EQ(KWFolderWriteProblem(writable), QString());
    EXPECT_EQ(KWFolderWriteProblem(writable, 1 << 20), QString());
    EXPECT_EQ(QDir(writable).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(KWFolderWriteProblem(writable + QStringLiteral("/gone")), qt_error_string(ENOENT));

    {
        const velmora::test::UnwritableFolder unwritable(makeTempDir() + QStringLiteral("/locked"));
        if (unwritable.refuses()) {
            EXPECT_EQ(KWFolderWriteProblem(unwritable.path()), qt_error_string(geteuid() == 0 ? EPERM : EACCES));
        }
    }

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 64 * 1024;
    const sighandler_t handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString empty = KWFolderWriteProblem(writable);
    const QString large = KWFolderWriteProblem(writable, 1 << 20);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, handler);
    EXPECT_EQ(empty, QString());
    EXPECT_EQ(large, qt_error_string(EFBIG));
    EXPECT_EQ(QDir(writable).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(Utilities, CreateDirectory)
{
    const QString dir = makeTempDir();
    EXPECT_TRUE(KWCreateDirectory(dir + "/a/b/c"));
    EXPECT_TRUE(QFileInfo(dir + "/a/b/c").isDir());
    EXPECT_FALSE(KWCreateDirectory(dir + "/a/b/c"));   // exists already
    writeFile(dir + "/file", "x");
    EXPECT_FALSE(KWCreateDirectory(dir + "/file"));
    EXPECT_TRUE(KWHasVideoTSFolder(dir + "/a") == false);
    QDir().mkpath(dir + "/disc/VIDEO_TS");
    EXPECT_TRUE(KWHasVideoTSFolder(dir + "/disc"));
}

class UtilitiesWithFakeDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_shared<KWFakePlatformActions>();
        KWPlatformActions::setShared(fake);
    }
    void TearDown() override
    {
        KWPlatformActions::setShared(nullptr);
        KWUserDefaults::standardUserDefaults().removeObjectForKey(kKWAppleLanguagesKey);
    }
    void setLanguage(const QString &language)
    {
        KWUserDefaults::standardUserDefaults().setObject(kKWAppleLanguagesKey, QStringList{language});
    }
    std::shared_ptr<KWFakePlatformActions> fake;
};

TEST_F(UtilitiesWithFakeDesktop, OpenURLInBrowserAddsSchemeAndCampaign)
{
    const struct { const char *language, *address, *opened; } cases[] = {
        {"en", "  www.example.com/page ", "http://www.example.com/page?run.vrlumenclip4"},
        {"de", "http://example.com/a", "http://example.com/a?run.vrlumenclip4de"},
        {"zh-Hant", "example.com", "http://example.com?run.vrlumenclip4zh-Hant"},
        {"sv", "example.com", "http://example.com?run.vrlumenclip4"},
        // An address with a query gets the campaign after "&".
        {"en", "http://example.com/p?id=3", "http://example.com/p?id=3&run.vrlumenclip4"},
        {"en", "http://example.com/?run.tag", "http://example.com/?run.tag"},
        {"en", "https://secure.example.com/x", "https://secure.example.com/x"},
    };
    for (const auto &c : cases) {
        fake->clear();
        setLanguage(QString::fromLatin1(c.language));
        KWOpenURLInBrowser(QString::fromLatin1(c.address));
        EXPECT_EQ(fake->calls(), QStringList{QStringLiteral("openUrl ") + QLatin1String(c.opened)}) << c.address;
    }
    fake->clear();
    KWOpenURLInBrowser(QString());
    EXPECT_TRUE(fake->calls().isEmpty());
}

TEST_F(UtilitiesWithFakeDesktop, PreferredLanguageCode)
{
    const struct { const char *language, *code; } cases[] = {
        {"en", "en"}, {"zh-Hant", "zh-hant"}, {"zh-Hans", "zh-hans"}, {"pt-PT", "pt-pt"},
        {"fr", "fr"}, {"sv", "en"}, {"pt-BR", "en"},
    };
    for (const auto &c : cases) {
        setLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(KWPreferredLanguageCode(), QLatin1String(c.code)) << c.language;
    }
}

TEST_F(UtilitiesWithFakeDesktop, SystemActionsGoThroughThePlatformLayer)
{
    const QString dir = makeTempDir();
    writeFile(dir + "/out.mp4", "x");
    KWShutDownComputer();
    KWRestartComputer();
    KWLogOutUser();
    KWOpenInFinder(dir);
    KWOpenInFinder(dir + "/out.mp4");
    KWOpenInFinder(dir + "/missing");
    EXPECT_EQ(fake->calls(), (QStringList{"powerOff", "restart", "logOut", "openPath " + dir,
                                          "reveal " + dir + "/out.mp4"}));
    EXPECT_EQ(KWSendSystemEvent(KWFourCharCode("none")), -1);
}

TEST(Utilities, ImagesAreDrawnAtTheAskedSize)
{
    const QImage placeholder = KWPlaceholderThumbnail(160, 90, QStringLiteral("DRM"));
    EXPECT_EQ(placeholder.size(), QSize(160, 90));
    EXPECT_EQ(placeholder.pixelColor(0, 0), QColor(Qt::black));
    bool hasRed = false;
    for (int y = 0; y < 90 && !hasRed; ++y)
        for (int x = 0; x < 160 && !hasRed; ++x)
            hasRed = placeholder.pixelColor(x, y).red() > 200;
    EXPECT_TRUE(hasRed);

    QImage background(100, 50, QImage::Format_RGB32);
    background.fill(Qt::blue);
    QImage overlay(10, 10, QImage::Format_RGB32);
    overlay.fill(Qt::green);
    const QImage composite = KWCompositeImageCentered(background, overlay);
    EXPECT_EQ(composite.size(), QSize(100, 50));
    EXPECT_EQ(composite.pixelColor(50, 25), QColor(Qt::green));
    EXPECT_EQ(composite.pixelColor(2, 2), QColor(Qt::blue));

    const QString dir = makeTempDir();
    QImage photo(400, 200, QImage::Format_RGB32);
    photo.fill(Qt::white);
    ASSERT_TRUE(photo.save(dir + "/p.png"));
    EXPECT_EQ(ThumbnailOfImage(dir + "/p.png", 100, 100).size(), QSize(100, 50));
    EXPECT_EQ(ThumbnailOfImage("file://" + dir + "/p.png", 100, 100).size(), QSize(100, 50));
    EXPECT_TRUE(ThumbnailOfImage(dir + "/missing.png", 100, 100).isNull());
    writeFile(dir + "/not-a-picture.png", "text");
    EXPECT_TRUE(ThumbnailOfImage(dir + "/not-a-picture.png", 100, 100).isNull());

    const QImage gloss = KWGlossImage(background);
    EXPECT_EQ(gloss.size(), background.size());
    EXPECT_GT(gloss.pixelColor(1, 1).red(), 0);   // the highlight lies over the top-left
    EXPECT_EQ(gloss.pixelColor(99, 49), QColor(Qt::blue));
}

TEST(Utilities, MD5AndDates)
{
    EXPECT_EQ(KWDataMD5(QByteArray()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(KWDataMD5("abc"), "900150983cd24fb0d6963f7d28e17f72");

    const QDateTime from(QDate(2024, 1, 31), QTime(10, 0, 0));
    const QDateTime to(QDate(2025, 3, 2), QTime(12, 30, 15));
    int y = -9, mo = -9, d = -9, h = -9, mi = -9, s = -9;
    KWDateDifference(from, to, &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(QDateTime(from).addYears(y).addMonths(mo).addDays(d).addSecs(h * 3600 + mi * 60 + s), to);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(mi, 30);
    EXPECT_EQ(s, 15);
    KWDateDifference(from, to, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(KWTimeIntervalSinceDate(from.addSecs(90), from), 90.0);
    const QDateTime made = KWDateFromComponents(2020, 2, 29, 23, 59, 58);
    EXPECT_EQ(made, QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58)));
    EXPECT_EQ(KWDateFromComponents(0, 0, 0, 1, 2, 3).date(), QDate::currentDate());
}

struct Target {
    QStringList calls;
    void record(const std::any &a, const std::any &b)
    {
        calls << (a.has_value() ? std::any_cast<QString>(a) : QStringLiteral("-")) + QLatin1Char('/')
                     + (b.has_value() ? std::any_cast<QString>(b) : QStringLiteral("-"));
    }
};

TEST(ZQAction, ArgumentRulesAndWeakTarget)
{
    auto target = std::make_shared<Target>();
    std::function<void(Target &, const std::any &, const std::any &)> op = &Target::record;

    auto action = ZQAction::actionWithTargetSelector(target, op, QStringLiteral("given"));
    action->exe();
    action->exeWithObject(std::any());            // nil keeps the argument given at creation
    action->exeWithObject(QStringLiteral("new"));
    action->exeWithObjectWithObject(std::any(), QStringLiteral("lone"));   // a lone second goes first
    EXPECT_EQ(target->calls, (QStringList{"given/-", "given/-", "new/-", "lone/-"}));

    auto secondOnly = ZQAction::actionWithTargetSelector(target, op, std::any(), QStringLiteral("second"));
    target->calls.clear();
    secondOnly->exe();
    EXPECT_EQ(target->calls, QStringList{"second/-"});

    // Once the target is gone the action does nothing.
    std::weak_ptr<Target> weak = target;
    target.reset();
    EXPECT_TRUE(weak.expired());
    action->exe();
    ZQAction::action()->exe();
}

TEST(ZQAction, DelayedRunOnTheEventLoop)
{
    int runs = 0;
    auto action = ZQAction::actionWithInvoker([&runs](const std::any &, const std::any &) { ++runs; });
    action->exeDelay(0.01f);
    EXPECT_EQ(runs, 0);
    QElapsedTimer timer;
    timer.start();
    while (runs == 0 && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(runs, 1);
}

} // namespace
