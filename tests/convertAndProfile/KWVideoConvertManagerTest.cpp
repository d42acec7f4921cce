// The conversion manager with stand-in builders and encoder modules: which module runs how many
// passes for each kind of item, the progress over a whole item, the parts and statistics files
// that an item leaves (none), Stop, and the failures that fail an item without ending anything.

#include "ConvertManagerTestSupport.h"

#include "Utilities/Utilities.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace velmora::test;

namespace {

// ---- Stand-in encoder modules ----
//
// A start writes the file its vector names (none for /dev/null) and, with a statistics file,
// that file and what x264 and ffmpeg write beside it; then it reports the pass start, runs the
// test's hook, and returns the next queued result (0 when none), or waits for a Stop when asked
// to.
struct FakeModules {
    static inline std::mutex mutex;
    static inline std::condition_variable stopSignal;
    static inline QList<int> started;            // module of each start, in order
    static inline QList<int> results;            // consumed one per start
    static inline bool waitForStop = false;
    static inline bool stopRequested = false;
    static inline int stopCalls = 0;
    static inline int passPercent = 0;
    static inline std::function<void()> duringPass;

    static void reset()
    {
        std::lock_guard lock(mutex);
        started.clear();
        results.clear();
        waitForStop = false;
        stopRequested = false;
        stopCalls = 0;
        passPercent = 0;
        duringPass = nullptr;
    }
};

void touch(const QString &path)
{
    if (!path.isEmpty() && path != QLatin1String("/dev/null"))
        writeFile(path, "converted");
}

template <int Module>
void fakePrepare(const KWConvertOptions &)
{
}

// The stand-in vector: "encoder" OUTPUT STATISTICS-or-"-" INPUTS.
template <int Module>
int fakeStart(int argc, char **argv, int)
{
    if (argc != 4)
        return -1;
    touch(QString::fromUtf8(argv[1]));
    if (std::strcmp(argv[2], "-") != 0) {
        const QString statistics = QString::fromUtf8(argv[2]);
        for (const char *suffix : {"", ".mbtree", "-0.log", "-0.log.mbtree"})
            touch(statistics + QLatin1String(suffix));
    }
    std::function<void()> hook;
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::started.append(Module);
        hook = FakeModules::duringPass;
    }
    // Like the encoder core, one pass start per input.
    for (int input = std::atoi(argv[3]); input > 0; --input)
        KWConvertEventCallback(nullptr, kKWConvertPassStartedEvent);
    if (hook)
        hook();
    std::unique_lock lock(FakeModules::mutex);
    if (FakeModules::waitForStop) {
        FakeModules::stopSignal.wait_for(lock, std::chrono::seconds(30), [] { return FakeModules::stopRequested; });
        return FakeModules::stopRequested ? 1 : -1;
    }
    return FakeModules::results.isEmpty() ? 0 : FakeModules::results.takeFirst();
}

template <int Module>
void fakeFinish()
{
}

template <int Module>
void fakeStop()
{
    std::lock_guard lock(FakeModules::mutex);
    FakeModules::stopRequested = true;
    ++FakeModules::stopCalls;
    FakeModules::stopSignal.notify_all();
}

template <int Module>
int fakeProgress(KWEncodeProgress *record)
{
    std::lock_guard lock(FakeModules::mutex);
    record->convertedTime = 3;
    record->currentFPS = 25;
    record->frame_number = 0;
    return FakeModules::passPercent;
}

template <int Module>
constexpr KWEncoderModuleDriver kFakeDriver = {
    fakePrepare<Module>, fakeStart<Module>, fakeFinish<Module>, fakeStop<Module>, fakeProgress<Module>,
};

const KWEncoderModuleDriver *const kFakeDrivers[kKWEncoderModuleCount] = {
    &kFakeDriver<0>, &kFakeDriver<1>, &kFakeDriver<2>, &kFakeDriver<3>, &kFakeDriver<4>,
};

// ---- Stand-in builders ----

struct BuildCall {
    QString kind;          // "file", "merge", "dvd", "dvd-merge", "iso"
    ZQBasicMediaNode *item = nullptr;
    int index = 0;
    bool twoPass = false;
    int passIndex = 0;
    QString passLogFile;
    QString outputDir;
    QString resolution;    // the item's profile values as the builder saw them
    QString aspect;
    bool autoExpand = false;
    bool mergePart = false;   // the builders knew the pass as a part of a merge
    bool trimEnable = false;
    QString tagName;       // the node info's output name
};

QList<BuildCall> s_builds;

KWArgument *fakeRecord(const QString &output, const KWConvertOptions &options, int inputs = 1)
{
    KWArgument *argument = KWArgumentCreate();
    KWArgumentAppend(argument, "encoder");
    KWArgumentAppendText(argument, output);
    KWArgumentAppend(argument, options.twoPass ? options.passLogFile : "-");
    KWArgumentAppendFormat(argument, "%d", inputs);
    argument->duration = 10;
    return KWArgumentFinish(argument, "fake");
}

BuildCall callOf(const QString &kind, ZQBasicMediaNode *item, int index, const KWConvertOptions &options)
{
    BuildCall call;
    call.kind = kind;
    call.item = item;
    call.index = index;
    call.twoPass = options.twoPass;
    call.passIndex = options.passIndex;
    call.passLogFile = QString::fromUtf8(options.passLogFile);
    call.outputDir = QString::fromUtf8(options.outputDir);
    return call;
}

QString outputIn(const KWConvertOptions &options, const QString &name)
{
    if (options.twoPass && options.passIndex == 0)
        return QStringLiteral("/dev/null");
    return KWUniquePath(QString::fromUtf8(options.outputDir), name, 0);
}

KWArgument *fakeFileBuilder(ZQBasicMediaNode *item, int index, KWConvertOptions options)
{
    auto *file = static_cast<KWFileNode *>(item);
    const bool group = typeid(*item) == typeid(KWFileGroupNode);
    BuildCall call = callOf(group ? QStringLiteral("merge") : QStringLiteral("file"), item, index, options);
    call.resolution = file->profile()->videoResolution()->currentValue();
    call.aspect = file->profile()->videoAspect()->currentValue();
    call.autoExpand = file->setting()->autoExpandToProfile();
    call.mergePart = KWAVVideoArgvIsMergePart();
    call.trimEnable = file->setting()->trimEnable();
    call.tagName = file->nodeInfo()->outputName();
    s_builds.append(call);
    const QString output = outputIn(options, file->nodeInfo()->outputName() + QStringLiteral(".mp4"));
    if (output != QLatin1String("/dev/null"))
        file->setOutputName(output);
    return fakeRecord(output, options);
}

KWArgument *fakeDVDBuilder(ZQBasicMediaNode *item, int index, KWConvertOptions options)
{
    if (auto *group = dynamic_cast<KWDVDGroupTitle *>(item)) {
        s_builds.append(callOf(QStringLiteral("dvd-merge"), item, index, options));
        const QString output = outputIn(options, QStringLiteral("merged.mp4"));
        group->setOutputName(output);
        return fakeRecord(output, options, static_cast<int>(group->titles().size()));
    }
    auto *dvd = static_cast<KWDVDNode *>(item);
    s_builds.append(callOf(QStringLiteral("dvd"), item, index, options));
    const QString output = outputIn(options, QStringLiteral("title%1.mp4").arg(index + 1));
    if (output != QLatin1String("/dev/null"))
        dvd->titleAtIndex(index)->setOutputName(output);
    return fakeRecord(output, options);
}

KWArgument *fakeISOBuilder(ZQBasicMediaNode *item, int index, KWConvertOptions options)
{
    s_builds.append(callOf(QStringLiteral("iso"), item, index, options));
    const QString output = outputIn(options, QStringLiteral("disc.iso"));
    static_cast<KWDVDNode *>(item)->titleAtIndex(index)->setOutputName(output);
    return fakeRecord(output, options);
}

KWArgument *refusingBuilder(ZQBasicMediaNode *, int, KWConvertOptions)
{
    return nullptr;
}

const QString kFileBuilder = QStringLiteral("Video_To_H264_With_AVEncoder");
const QString kRefusingBuilder = QStringLiteral("Video_To_WMV2_With_AVEncoder");
const QString kDVDBuilder = QStringLiteral("DVD_To_MacGen_MP4_H264_With_MEncoder");
const QString kISOBuilder = QStringLiteral("DVD_Backup_To_ISO");

const KWArgvBuilderBinding kBindings[] = {
    {"Video_To_H264_With_AVEncoder", fakeFileBuilder},
    {"Video_To_WMV2_With_AVEncoder", refusingBuilder},
    {"DVD_To_MacGen_MP4_H264_With_MEncoder", fakeDVDBuilder},
    {"DVD_Backup_To_ISO", fakeISOBuilder},
};

// ---- The state callback ----

std::mutex s_stateMutex;
QList<QPair<void *, int32_t>> s_states;

void onState(void *controller, int32_t state)
{
    std::lock_guard lock(s_stateMutex);
    s_states.append({controller, state});
}

int percentNow()
{
    KWEncodeProgress progress{};
    KWVideoConverterUpdateProgress(&progress);
    return progress.current_percent;
}

class KWVideoConvertManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KWLogger::discardSharedLoggerForTesting();
        QDir(KWApplicationSupportPath()).removeRecursively();
        m_output = makeTempDir();
        setManagerSettings(m_output);
        m_source = writeFile(makeTempDir() + QStringLiteral("/source.mp4"), "a source");
        m_run = KWTemporaryFolder::createRunFolder();
        ASSERT_FALSE(m_run.isEmpty());
        KWVideoConverterBeginRun(m_run);
        for (int module = 0; module < kKWEncoderModuleCount; ++module)
            KWSetEncoderModuleDriverForTesting(module, kFakeDrivers[module]);
        KWSetArgvBuilderBindingsForTesting(kBindings);
        FakeModules::reset();
        s_builds.clear();
        std::lock_guard lock(s_stateMutex);
        s_states.clear();
    }

    void TearDown() override
    {
        KWVideoConverterEndRun();
        KWTemporaryFolder::removeFolder(m_run);
        for (int module = 0; module < kKWEncoderModuleCount; ++module)
            KWSetEncoderModuleDriverForTesting(module, nullptr);
        KWSetArgvBuilderBindingsForTesting({});
        FakeModules::reset();
        KWLogger::discardSharedLoggerForTesting();
    }

    static QList<int> started()
    {
        std::lock_guard lock(FakeModules::mutex);
        return FakeModules::started;
    }

    std::shared_ptr<KWFileNode> fileItem(const QString &name = QStringLiteral("clip"), bool twoPass = false)
    {
        return makeManagerFileItem(m_source, name, makeManagerProfile(kFileBuilder, 2001001, twoPass));
    }

    std::shared_ptr<KWFileGroupNode> twoPartGroup()
    {
        auto first = makeManagerFileItem(m_source, QStringLiteral("first"), makeManagerProfile(kRefusingBuilder),
                                         640, 360);
        first->videoTracks().first()->setAspectRatio(QStringLiteral("16x9"));
        first->setting()->setTrimEnable(true);
        const QString secondSource = writeFile(makeTempDir() + QStringLiteral("/second.mp4"), "b source");
        auto second = makeManagerFileItem(secondSource, QStringLiteral("second"), makeManagerProfile(kFileBuilder),
                                          320, 480);
        auto group = KWFileGroupNode::fileGroupNodeWithNodes({first, second});
        group->setProfile(makeManagerProfile(kFileBuilder));
        group->nodeInfo()->setOutputName(QStringLiteral("joined"));
        return group;
    }

    QString m_output;
    QString m_source;
    QString m_run;
};

TEST_F(KWVideoConvertManagerTest, ScalesThePassPercentOverTheWholeItem)
{
    struct Case {
        int module, mode, partsDone, partsTotal, p;
        double expected;
        QList<double> weights = {};
    };
    const Case cases[] = {
        // A file group of parts weighing 1 and 3 (one pass each): 0-24.5 %, 24.5-98 %, the
        // merge 98-100 %; a pass percent past 100 stays in its part.
        {4, kKWConvertModeMerge, 1, 3, 100, 24.5, {1, 3}},
        {4, kKWConvertModeMerge, 1, 3, 120, 24.5, {1, 3}},
        {4, kKWConvertModeMerge, 2, 3, 0, 24.5, {1, 3}},
        {4, kKWConvertModeMerge, 2, 3, 50, 61.25, {1, 3}},
        {4, kKWConvertModeMerge, 3, 3, 50, 99, {1, 3}},
        // The same in two passes: each pass half of its part's share.
        {4, kKWConvertModeMerge, 2, 5, 0, 12.25, {1, 3}},
        {4, kKWConvertModeMerge, 4, 5, 50, 79.625, {1, 3}},
        {4, kKWConvertModeMerge, 5, 5, 100, 100, {1, 3}},
        // Two merged DVD titles of 2 and 1 on the encoder core: the titles share 90 % by length,
        // the join's 10 % goes the same way as it reaches each title.
        {0, kKWConvertModeMerge, 1, 4, 50, 30, {2, 1}},
        {0, kKWConvertModeMerge, 2, 4, 0, 60, {2, 1}},
        {0, kKWConvertModeMerge, 3, 4, 50, 90 + 10.0 / 3, {2, 1}},
        {0, kKWConvertModeMerge, 4, 4, 50, 90 + 10 * 5.0 / 6, {2, 1}},
        // In two passes (three starts a title): the first title's second pass at half.
        {0, kKWConvertModeMerge, 2, 6, 50, 45, {2, 1}},
        // A two-part file group on the av encoder: 0-49 %, 49-98 %, then the merge 98-100 %.
        {4, kKWConvertModeMerge, 1, 3, 0, 0},
        {4, kKWConvertModeMerge, 1, 3, 100, 49},
        {4, kKWConvertModeMerge, 2, 3, 0, 49},
        {4, kKWConvertModeMerge, 2, 3, 100, 98},
        {4, kKWConvertModeMerge, 3, 3, 50, 99},
        {4, kKWConvertModeMerge, 3, 3, 100, 100},
        // Outside a merge the av encoder's percent stands as it is, out of range included.
        {4, kKWConvertModeSingle, 1, 2, 50, 50},
        {4, kKWConvertModeSingle, 1, 1, 120, 120},
        // Two merged DVD titles on the encoder core (4 pass starts): the first shows p x 0.45.
        {0, kKWConvertModeMerge, 1, 4, 50, 22.5},
        {0, kKWConvertModeMerge, 2, 4, 100, 90},
        {0, kKWConvertModeMerge, 4, 4, 50, 97.5},
        // A DVD title in two passes: each pass half.
        {0, kKWConvertModeDVDTitle, 1, 2, 51, 25},
        {0, kKWConvertModeDVDTitle, 2, 2, 50, 75},
        // Before the first pass start, and with one pass expected: unscaled.
        {0, kKWConvertModeDVDTitle, 0, 2, 40, 40},
        {0, kKWConvertModeDVDTitle, 1, 1, 40, 40},
        // Two merged DVD titles of 2 and 1 backed up to Matroska, joined by the av encoder in one
        // pass: the titles share 98 % by length, the join the last 2 %.
        {3, kKWConvertModeMerge, 1, 3, 50, 98.0 / 3, {2, 1}},
        {3, kKWConvertModeMerge, 2, 3, 50, 98 * 5.0 / 6, {2, 1}},
        {4, kKWConvertModeMerge, 3, 3, 50, 99, {2, 1}},
        // The other backup modules are never scaled.
        {1, kKWConvertModeMerge, 1, 4, 37, 37},
        {2, kKWConvertModeDVDTitle, 2, 2, 60, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "module " << c.module << " mode " << c.mode << " done " << c.partsDone
                                        << "/" << c.partsTotal << " p " << c.p);
        EXPECT_NEAR(KWVideoConverterScalePercent(c.module, c.mode, c.partsDone, c.partsTotal, c.p, c.weights), c.expected,
                    1e-9);
    }
}

TEST_F(KWVideoConvertManagerTest, DispatchRunsTheModuleAndPassesThatTheItemAndProfileAsk)
{
    struct Case {
        const char *name;
        bool dvd;
        int globalID;
        bool twoPass;
        QList<int> modules;
    };
    const Case cases[] = {
        {"file, one pass", false, 2001001, false, {4}},
        {"file, two passes", false, 2001001, true, {4, 4}},
        {"DVD title", true, 1001230, false, {0}},
        {"DVD stream dump", true, kKWStreamDumpProfileID, false, {1}},
        {"DVD ISO backup", true, kKWISOBackupProfileID, false, {2}},
        {"DVD MKV backup", true, kKWMKVBackupProfileID, false, {3}},
        {"DVD two passes, whatever the profile", true, kKWISOBackupProfileID, true, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeModules::reset();
        s_builds.clear();
        m_output = makeTempDir();
        setManagerSettings(m_output);
        // While a pass writes, nothing in the output folder carries the output's own name.
        QStringList writtenDuringPasses;
        {
            std::lock_guard lock(FakeModules::mutex);
            FakeModules::duringPass = [&] { writtenDuringPasses += QDir(m_output).entryList(QDir::Files); };
        }
        std::shared_ptr<ZQBasicMediaNode> item;
        if (c.dvd)
            item = makeManagerDVDItem(m_source, 2,
                                      makeManagerProfile(c.globalID == kKWISOBackupProfileID && !c.twoPass
                                                             ? kISOBuilder
                                                             : kDVDBuilder,
                                                         c.globalID, c.twoPass));
        else
            item = makeManagerFileItem(m_source, QStringLiteral("clip"),
                                       makeManagerProfile(kFileBuilder, c.globalID, c.twoPass));
        const int title = c.dvd ? 1 : 0;

        EXPECT_EQ(KWVideoConverterStart(item, title, onState, this), kKWVideoConverterSucceeded);
        EXPECT_EQ(started(), c.modules);
        ASSERT_EQ(s_builds.size(), c.modules.size());
        for (int pass = 0; pass < s_builds.size(); ++pass) {
            const BuildCall &call = s_builds[pass];
            EXPECT_EQ(call.index, title);
            EXPECT_EQ(call.outputDir, m_output);
            EXPECT_EQ(call.twoPass, c.twoPass);
            if (c.twoPass) {
                EXPECT_EQ(call.passIndex, pass);
                EXPECT_EQ(call.passLogFile, s_builds[0].passLogFile);
                EXPECT_TRUE(QFileInfo(call.passLogFile).fileName().startsWith(kKWPassLogFilePrefix));
                EXPECT_EQ(QFileInfo(call.passLogFile).absolutePath(), m_run);
            }
        }
        // The statistics file and what the encoders wrote beside it are gone.
        EXPECT_EQ(filesStartingWith(m_run, kKWPassLogFilePrefix), QStringList());
        EXPECT_FALSE(KWVideoConverterIsRunning());
        // The output was written under its incomplete name and has its own once the item is done.
        const QString output = c.dvd ? std::static_pointer_cast<KWDVDNode>(item)->titleAtIndex(title)->outputName()
                                     : std::static_pointer_cast<KWFileNode>(item)->outputName();
        const QFileInfo named(output);
        ASSERT_FALSE(writtenDuringPasses.isEmpty());
        EXPECT_EQ(writtenDuringPasses.last(), named.completeBaseName() + QStringLiteral(".incomplete.") + named.suffix());
        EXPECT_FALSE(writtenDuringPasses.contains(named.fileName()));
        EXPECT_EQ(QDir(m_output).entryList(QDir::Files), QStringList{named.fileName()});
    }
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("two pass encode - first encode..")));
    EXPECT_TRUE(log.contains(QLatin1String("two pass encode - second encode..")));
    EXPECT_TRUE(log.contains(QLatin1String(" Times Video Encode Did Finished")));
    // Every pass start reached the run's callback with its controller.
    std::lock_guard lock(s_stateMutex);
    EXPECT_EQ(s_states.size(), 9);
    for (const auto &[controller, state] : s_states) {
        EXPECT_EQ(controller, this);
        EXPECT_EQ(state, kKWConvertPassStartedEvent);
    }
}

// An output takes its own name only once it is whole, and never over a file: an output kept
// under the incomplete mark by an earlier run stays as it was, a later item of the same name
// gets the next number, and a name taken while the output was written gives it the next free one.
// Near the file system's limit of 255 bytes the incomplete and the numbered names give up the
// end of their base, cut between characters, while the output keeps the name its builder gave.
TEST_F(KWVideoConvertManagerTest, AnOutputTakesItsNameOnlyOnceWholeAndNeverOverAFile)
{
    struct Case {
        const char *name;
        QStringList before;     // files in the output folder before the item converts
        QString takenMeanwhile; // a file made there while the pass writes
        QString written;        // the name the pass writes under
        QString output;         // the name the output ends with
        QString item = QStringLiteral("clip");
    };
    const QString latin = longLatinStem();         // 250 bytes with ".mp4"
    const QString cyrillic = longCyrillicStem();   // 123 letters, 250 bytes with ".mp4"
    const QString longer = QString(125, QChar(0x0436));   // 254 bytes with ".mp4"
    // 245 bytes: 240 of them leave room for 59 of the four-byte characters after the "a".
    const QString faces = QLatin1Char('a') + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(61);
    const Case cases[] = {
        {"an incomplete output kept from an earlier run", {"clip.incomplete.mp4"}, {}, "clip.incomplete (1).mp4",
         "clip.mp4"},
        {"a later item of the same name", {"clip.mp4"}, {}, "clip (1).incomplete.mp4", "clip (1).mp4"},
        {"its name taken while it was written", {}, "clip.mp4", "clip.incomplete.mp4", "clip (1).mp4"},
        {"its numbered name taken while it was written", {"clip.mp4"}, "clip (1).mp4", "clip (1).incomplete.mp4",
         "clip (2).mp4"},
        {"a 250-byte name", {}, {}, latin.left(240) + ".incomplete.mp4", latin + ".mp4", latin},
        {"a 250-byte Cyrillic name", {}, {}, cyrillic.left(120) + ".incomplete.mp4", cyrillic + ".mp4", cyrillic},
        {"a name of four-byte characters", {}, {}, faces.left(1 + 59 * 2) + ".incomplete.mp4", faces + ".mp4", faces},
        {"another long name's incomplete output of the same start", {latin.left(240) + ".incomplete.mp4"}, {},
         latin.left(236) + ".incomplete (1).mp4", latin + ".mp4", latin},
        {"a later item of a 254-byte name", {longer + ".mp4"}, {}, longer.left(120) + ".incomplete.mp4",
         longer.left(123) + " (1).mp4", longer},
        {"a 254-byte name taken while it was written", {}, longer + ".mp4", longer.left(120) + ".incomplete.mp4",
         longer.left(123) + " (1).mp4", longer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeModules::reset();
        m_output = makeTempDir();
        setManagerSettings(m_output);
        for (const QString &name : c.before)
            writeFile(m_output + QLatin1Char('/') + name, "kept");
        QStringList duringPass;
        {
            std::lock_guard lock(FakeModules::mutex);
            FakeModules::duringPass = [&] {
                duringPass = QDir(m_output).entryList(QDir::Files);
                if (!c.takenMeanwhile.isEmpty())
                    writeFile(m_output + QLatin1Char('/') + c.takenMeanwhile, "taken");
            };
        }
        const auto item = fileItem(c.item);
        ASSERT_EQ(KWVideoConverterStart(item, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
        QStringList written = QStringList(c.before) << c.written;
        written.sort();
        duringPass.sort();
        EXPECT_EQ(duringPass, written);
        EXPECT_EQ(item->outputName(), m_output + QLatin1Char('/') + c.output);
        EXPECT_EQ(readFile(item->outputName()), "converted");
        for (const QString &name : c.before) {
            EXPECT_EQ(readFile(m_output + QLatin1Char('/') + name), "kept") << name.toStdString();
        }
        if (!c.takenMeanwhile.isEmpty()) {
            EXPECT_EQ(readFile(m_output + QLatin1Char('/') + c.takenMeanwhile), "taken");
        }
        EXPECT_EQ(QDir(m_output).entryList(QDir::Files).size(), c.before.size() + (c.takenMeanwhile.isEmpty() ? 1 : 2));
    }
}

TEST_F(KWVideoConvertManagerTest, FileGroupConvertsEachMemberWithTheGroupProfileThenMergesAndRemovesTheParts)
{
    const auto group = twoPartGroup();
    const auto first = group->members()[0];
    const auto second = group->members()[1];
    const auto firstSetting = first->setting();
    const auto firstInfo = first->nodeInfo();
    QStringList shownPaths;
    QList<int> percents;
    QList<KWConvertItemSnapshot> snapshots;
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::passPercent = 50;
        FakeModules::duringPass = [&] {
            shownPaths.append(group->path());
            percents.append(percentNow());
            snapshots.append(KWVideoConverterCurrentItem());
        };
    }

    ASSERT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded);

    // The sheet's copy follows the part being converted, and names the output once the merge's
    // builder has; it is empty once the item ends.
    ASSERT_EQ(snapshots.size(), 3);
    for (const KWConvertItemSnapshot &snapshot : std::as_const(snapshots))
        EXPECT_EQ(snapshot.kind, KWConvertItemKind::FileGroup);
    EXPECT_EQ(snapshots[0].path, first->path());
    EXPECT_EQ(snapshots[1].path, second->path());
    EXPECT_EQ(snapshots[1].title, QFileInfo(second->path()).fileName());
    EXPECT_EQ(snapshots[2].outputName, group->outputName());
    EXPECT_FALSE(group->outputName().isEmpty());
    EXPECT_FALSE(KWVideoConverterCurrentItem().isValid());

    EXPECT_EQ(started(), (QList<int>{4, 4, 4}));
    ASSERT_EQ(s_builds.size(), 3);
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part);
        const BuildCall &call = s_builds[part];
        EXPECT_EQ(call.kind, QStringLiteral("file"));
        EXPECT_EQ(call.outputDir, m_run);
        // The group's profile, at the frame of the first member's aspect (16:9) that the largest
        // member size (640x480) holds; the group's tags; edits reset; the picture expanded to
        // the profile; the builders told that the pass is a merge part (and no longer after).
        EXPECT_EQ(call.resolution, QStringLiteral("640x360"));
        EXPECT_TRUE(call.mergePart);
        EXPECT_EQ(call.aspect, QStringLiteral("16x9"));
        EXPECT_EQ(call.tagName, QStringLiteral("joined"));
        EXPECT_FALSE(call.trimEnable);
        EXPECT_TRUE(call.autoExpand);
    }
    EXPECT_EQ(s_builds[2].kind, QStringLiteral("merge"));
    EXPECT_FALSE(s_builds[2].mergePart);
    EXPECT_EQ(s_builds[2].outputDir, m_output);
    EXPECT_EQ(shownPaths, (QStringList{first->path(), second->path(), second->path()}));
    // Each part at half: the members last alike, and the second, enlarged more into the 640x480
    // frame (320x480 against 640x360), weighs a little more (51 % of the parts' 98 %).
    EXPECT_EQ(percents, (QList<int>{24, 73, 99}));

    // The members have their own profile, setting and tags back.
    EXPECT_EQ(first->profile()->argvAssembler(), kRefusingBuilder);
    EXPECT_EQ(first->setting(), firstSetting);
    EXPECT_TRUE(first->setting()->trimEnable());
    EXPECT_EQ(first->nodeInfo(), firstInfo);
    // The parts are gone; the merged file is in the output folder.
    EXPECT_FALSE(QFile::exists(first->outputName()));
    EXPECT_FALSE(QFile::exists(second->outputName()));
    EXPECT_TRUE(QFile::exists(group->outputName()));
    EXPECT_EQ(QFileInfo(group->outputName()).absolutePath(), m_output);
}

// Members unlike in length and size share the parts' percent by the work each takes: each at
// half of its pass, then the join at half. Equal shares give 16, 49, 81 and 99 for any three.
TEST_F(KWVideoConvertManagerTest, GroupMembersShareThePercentByTheWorkEachTakes)
{
    struct Member {
        int width, height;
        float seconds;
    };
    struct Case {
        const char *name;
        QList<Member> members;
        QList<int> percents;
    };
    const Case cases[] = {
        // Written into 640x360: 2 s, 20 s enlarged four times, 1 s.
        {"a long small member between short large ones", {{640, 360, 2}, {320, 180, 20}, {640, 360, 1}}, {6, 50, 93, 99}},
        // One size: the seconds and each part's fixed cost.
        {"one size, unlike lengths", {{320, 180, 30}, {320, 180, 4}, {320, 180, 10}}, {31, 68, 86, 99}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeModules::reset();
        QList<std::shared_ptr<KWFileNode>> members;
        for (const Member &member : c.members) {
            const QString source = writeFile(makeTempDir() + QStringLiteral("/part.mp4"), "source");
            members.append(makeManagerFileItem(source, QStringLiteral("part"), makeManagerProfile(kFileBuilder),
                                               member.width, member.height, member.seconds));
        }
        const auto group = KWFileGroupNode::fileGroupNodeWithNodes(members);
        group->setProfile(makeManagerProfile(kFileBuilder));
        group->nodeInfo()->setOutputName(QStringLiteral("joined"));
        QList<int> percents;
        {
            std::lock_guard lock(FakeModules::mutex);
            FakeModules::passPercent = 50;
            FakeModules::duringPass = [&] { percents.append(percentNow()); };
        }
        ASSERT_EQ(KWVideoConverterStart(group, 0, nullptr, nullptr), kKWVideoConverterSucceeded);
        EXPECT_EQ(percents, c.percents);
    }
}

TEST_F(KWVideoConvertManagerTest, PartsAndStatisticsAreRemovedAlsoWhenTheItemFails)
{
    // The merge pass fails.
    const auto group = twoPartGroup();
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::results = {0, 0, -1};
    }
    EXPECT_LT(KWVideoConverterStart(group, 0, nullptr, nullptr), 0);
    ASSERT_EQ(s_builds.size(), 3);
    EXPECT_FALSE(QFile::exists(group->members()[0]->outputName()));
    EXPECT_FALSE(QFile::exists(group->members()[1]->outputName()));

    // The second of two passes fails.
    FakeModules::reset();
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::results = {0, -1};
    }
    EXPECT_LT(KWVideoConverterStart(fileItem(QStringLiteral("clip"), true), 0, nullptr, nullptr), 0);
    EXPECT_EQ(started(), (QList<int>{4, 4}));
    EXPECT_EQ(filesStartingWith(m_run, kKWPassLogFilePrefix), QStringList());
    EXPECT_TRUE(QDir(m_run).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());

    // A part fails: nothing is merged.
    FakeModules::reset();
    s_builds.clear();
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::results = {-1};
    }
    EXPECT_LT(KWVideoConverterStart(twoPartGroup(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(started(), QList<int>{4});
    EXPECT_TRUE(logText().contains(QLatin1String("Convert Group child failed, so exit merge...")));
}

TEST_F(KWVideoConvertManagerTest, StopEndsTheItemAsStoppedAndNoLaterPassStarts)
{
    struct Case {
        const char *name;
        std::function<std::shared_ptr<ZQBasicMediaNode>()> item;
    };
    const Case cases[] = {
        {"first of two passes", [this] { return fileItem(QStringLiteral("clip"), true); }},
        {"first part of a group", [this] { return twoPartGroup(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeModules::reset();
        {
            std::lock_guard lock(FakeModules::mutex);
            FakeModules::waitForStop = true;
            FakeModules::duringPass = [] {
                std::thread([] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    KWVideoConverterInterrupt();
                }).detach();
            };
        }
        EXPECT_EQ(KWVideoConverterStart(c.item(), 0, nullptr, nullptr), kKWVideoConverterStopped);
        EXPECT_EQ(started(), QList<int>{4});
        EXPECT_EQ(FakeModules::stopCalls, 1);
        EXPECT_EQ(filesStartingWith(m_run, kKWPassLogFilePrefix), QStringList());
    }

    // A Stop between two items stops the next one before it builds anything ...
    FakeModules::reset();
    s_builds.clear();
    KWVideoConverterInterrupt();
    EXPECT_EQ(KWVideoConverterStart(fileItem(), 0, nullptr, nullptr), kKWVideoConverterStopped);
    EXPECT_TRUE(s_builds.isEmpty());
    // ... once: the item after that converts, and a new run forgets a Stop left over.
    EXPECT_EQ(KWVideoConverterStart(fileItem(), 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    KWVideoConverterInterrupt();
    KWVideoConverterBeginRun(m_run);
    EXPECT_EQ(KWVideoConverterStart(fileItem(), 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    EXPECT_EQ(started(), (QList<int>{4, 4}));
}

TEST_F(KWVideoConvertManagerTest, ItemFailsWithALogLineAndNothingElseEnds)
{
    struct Case {
        const char *name;
        std::function<std::shared_ptr<ZQBasicMediaNode>()> item;
        const char *logLine;
    };
    const auto withBuilder = [this](const QString &builder) {
        return makeManagerFileItem(m_source, QStringLiteral("clip"), makeManagerProfile(builder));
    };
    const Case cases[] = {
        {"no builder of the profile's name", [&] { return withBuilder(QStringLiteral("Video_To_Nothing")); },
         "cannot find argument assember, check the profile configure file..."},
        {"the builder returns no record", [&] { return withBuilder(kRefusingBuilder); },
         "construc arguments failed, exit...."},
        {"the input file was deleted",
         [&] {
             auto item = fileItem();
             item->setPath(m_source + QStringLiteral(".gone"));
             return item;
         },
         "does not exist"},
        {"no profile",
         [&] {
             auto item = fileItem();
             item->setProfile(nullptr);
             return item;
         },
         "has no output profile"},
        {"an item of no convertible kind", [] { return ZQBasicMediaNode::mediaNode(); },
         "not implement(check the type of input node"},
        {"no item", [] { return std::shared_ptr<ZQBasicMediaNode>(); }, "No item to convert"},
        {"a DVD position without a title",
         [&] { return makeManagerDVDItem(m_source, 1, makeManagerProfile(kDVDBuilder, 1001230)); },
         "has no title at position 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeModules::reset();
        s_builds.clear();
        const std::shared_ptr<ZQBasicMediaNode> item = c.item();
        const int title = item && typeid(*item) == typeid(KWDVDNode) ? 5 : 0;
        EXPECT_EQ(KWVideoConverterStart(item, title, nullptr, nullptr), kKWVideoConverterFailed);
        EXPECT_TRUE(started().isEmpty());
        EXPECT_TRUE(logText().contains(QLatin1String(c.logLine))) << logText().toStdString();
        EXPECT_FALSE(KWVideoConverterIsRunning());
    }

    // A failing module fails the item; a missing output folder fails it before any build.
    FakeModules::reset();
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::results = {-1};
    }
    EXPECT_EQ(KWVideoConverterStart(fileItem(), 0, nullptr, nullptr), kKWVideoConverterFailed);
    s_builds.clear();
    setManagerSettings(QString());
    EXPECT_EQ(KWVideoConverterStart(fileItem(), 0, nullptr, nullptr), kKWVideoConverterFailed);
    EXPECT_TRUE(s_builds.isEmpty());
    EXPECT_TRUE(logText().contains(QLatin1String("No output folder is set")));
}

TEST_F(KWVideoConvertManagerTest, SecondStartWhileOneRunsIsRefused)
{
    int inner = 0;
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::duringPass = [&] { inner = KWVideoConverterStart(fileItem(QStringLiteral("other")), 0, nullptr, nullptr); };
    }
    EXPECT_EQ(KWVideoConverterStart(fileItem(), 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    EXPECT_EQ(inner, kKWVideoConverterFailed);
    EXPECT_EQ(started(), QList<int>{4});
    EXPECT_TRUE(logText().contains(QLatin1String("you can NOT set up multiple conversion simultaneously")));
}

TEST_F(KWVideoConvertManagerTest, ProgressOutOfRangeKeepsTheLastGoodPercent)
{
    QList<KWEncodeProgress> snapshots;
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::duringPass = [&] {
            for (int p : {40, 120, -3, 60}) {
                {
                    std::lock_guard lock(FakeModules::mutex);
                    FakeModules::passPercent = p;
                }
                KWEncodeProgress progress{};
                KWVideoConverterUpdateProgress(&progress);
                snapshots.append(progress);
            }
        };
    }
    ASSERT_EQ(KWVideoConverterStart(fileItem(), 0, nullptr, nullptr), kKWVideoConverterSucceeded);
    ASSERT_EQ(snapshots.size(), 4);
    EXPECT_EQ(snapshots[0].current_percent, 40);
    EXPECT_EQ(snapshots[1].current_percent, 40);
    EXPECT_EQ(snapshots[2].current_percent, 40);
    EXPECT_EQ(snapshots[3].current_percent, 60);
    EXPECT_EQ(snapshots[3].convertedTime, 3);
    EXPECT_EQ(snapshots[3].currentFPS, 25);
    // Idle: zeros and the last percent.
    KWEncodeProgress idle{};
    KWVideoConverterUpdateProgress(&idle);
    EXPECT_EQ(idle.current_percent, 60);
    EXPECT_EQ(idle.convertedTime, 0);
    EXPECT_EQ(idle.currentFPS, 0);
}

TEST_F(KWVideoConvertManagerTest, ISOBackupRunsOncePerDVDItemInARun)
{
    const auto dvd = makeManagerDVDItem(m_source, 3, makeManagerProfile(kISOBuilder, kKWISOBackupProfileID));
    EXPECT_TRUE(KWVideoConverterBacksUpWholeDisc(dvd.get()));
    for (int title = 0; title < 3; ++title)
        EXPECT_EQ(KWVideoConverterStart(dvd, title, nullptr, nullptr), kKWVideoConverterSucceeded);
    EXPECT_EQ(started(), QList<int>{2});
    const QString image = dvd->titleAtIndex(0)->outputName();
    EXPECT_TRUE(QFile::exists(image));
    for (const auto &title : dvd->titles())
        EXPECT_EQ(title->outputName(), image);

    // The next run backs the disc up again.
    KWVideoConverterEndRun();
    KWVideoConverterBeginRun(m_run);
    EXPECT_EQ(KWVideoConverterStart(dvd, 1, nullptr, nullptr), kKWVideoConverterSucceeded);
    EXPECT_EQ(started(), (QList<int>{2, 2}));

    // Other DVD profiles convert every title.
    dvd->setProfile(makeManagerProfile(kDVDBuilder, 1001230));
    EXPECT_FALSE(KWVideoConverterBacksUpWholeDisc(dvd.get()));
    EXPECT_FALSE(KWVideoConverterBacksUpWholeDisc(fileItem().get()));
}

TEST_F(KWVideoConvertManagerTest, MergedDVDTitlesConvertIntoTheTemporaryFolderThenMerge)
{
    const auto dvd = makeManagerDVDItem(m_source, 3, makeManagerProfile(kDVDBuilder, 1001230));
    dvd->titleAtIndex(1)->setIsSelected(false);
    dvd->setMergeIntoOne(true);
    const auto merged = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(dvd);
    ASSERT_TRUE(merged);
    QList<int> percents;
    {
        std::lock_guard lock(FakeModules::mutex);
        FakeModules::passPercent = 50;
        FakeModules::duringPass = [&] { percents.append(percentNow()); };
    }

    ASSERT_EQ(KWVideoConverterStart(merged, -1, nullptr, nullptr), kKWVideoConverterSucceeded);
    EXPECT_EQ(started(), (QList<int>{0, 0, 0}));
    ASSERT_EQ(s_builds.size(), 3);
    EXPECT_EQ(s_builds[0].index, 0);
    EXPECT_EQ(s_builds[1].index, 2);
    EXPECT_EQ(s_builds[0].outputDir, m_run);
    EXPECT_EQ(s_builds[2].kind, QStringLiteral("dvd-merge"));
    EXPECT_EQ(s_builds[2].index, -1);
    EXPECT_EQ(s_builds[2].outputDir, m_output);
    // Four pass starts expected (two titles, two merge inputs): the parts share 90 %.
    EXPECT_EQ(percents, (QList<int>{22, 67, 97}));
    EXPECT_FALSE(QFile::exists(dvd->titleAtIndex(0)->outputName()));
    EXPECT_FALSE(QFile::exists(dvd->titleAtIndex(2)->outputName()));
    EXPECT_TRUE(QFile::exists(merged->outputName()));
    for (const auto &title : dvd->titles())
        EXPECT_FALSE(title->setting()->autoExpandToProfile());

    // One selected title converts alone into the output folder, without a merge.
    dvd->titleAtIndex(2)->setIsSelected(false);
    const auto single = KWDVDGroupTitle::dvdGroupTitleWithDVDNode(dvd);
    s_builds.clear();
    ASSERT_EQ(KWVideoConverterStart(single, -1, nullptr, nullptr), kKWVideoConverterSucceeded);
    ASSERT_EQ(s_builds.size(), 1);
    EXPECT_EQ(s_builds[0].kind, QStringLiteral("dvd"));
    EXPECT_EQ(s_builds[0].outputDir, m_output);
    EXPECT_EQ(single->outputName(), dvd->titleAtIndex(0)->outputName());
    EXPECT_TRUE(QFile::exists(single->outputName()));
}

TEST_F(KWVideoConvertManagerTest, LogCallbackDropsTheEncoderStatusLines)
{
    const struct {
        const char *line;
        bool logged;
    } cases[] = {
        {"frame=  125 fps= 50 q=28.0 size=     256kB time=00:00:05.00", false},
        {"frame=1", false},
        {"frame=", true},
        {"Output #0, mp4, to 'x.mp4':", true},
        {"  frame= in the middle", true},
    };
    for (const auto &c : cases)
        KWConvertLogCallback(c.line);
    KWConvertLogCallback(nullptr);
    const QString log = logText();
    for (const auto &c : cases)
        EXPECT_EQ(log.contains(QLatin1Char('\t') + QLatin1String(c.line)), c.logged) << c.line;
}

} // namespace
