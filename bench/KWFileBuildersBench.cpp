// File builders through the av-encoder driver against the same translated ffmpeg command run
// directly, one row per builder family: a generated source is probed into a file item, given the
// row's first shipped profile, and its vector is timed both ways. Prints per family the medians,
// their ratio (target <= 1.03) and the encoding speed in seconds of source per second.
//
// usage: bench_file_builders [rounds] [seconds of source]

#include "KWBenchSupport.h"

#include "Utilities/Utilities.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderCommand.h"
#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"
#include "model/KWFileNode.h"
#include "support/ShippedProfiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velmora::bench;

namespace {

// Each builder row is encoded twice per round from one file item: once through the AVEncoder calls
// inside this process, once by running the translated command. main makes a single source, then
// for each row looks up the builder and profile and hands timeAlternately a lambda that prepares
// both runs of a round as closures. A row that cannot be built or encoded is reported and counted
// while the next rows still run, and that count decides the exit status.
constexpr int kDefaultRounds = 5;
constexpr int kDefaultSourceSeconds = 20;
// A direct median of 10 s allows the driver 10.3 s. The target is only printed; missing it does
// not change the exit status.
constexpr double kOverheadTarget = 1.03;

// One row of each family.
const char *const kRows[] = {
    "Video_To_MPEG4_With_AVEncoder",
    "Video_To_AVI_With_AVEncoder",
    "Video_To_MPEG2_With_AVEncoder",
    "Video_To_VOB_With_AVEncoder",
    "Video_To_PALDVD_With_AVEncoder",
    "Video_To_MP3_With_AVEncoder",
    "Video_To_FLAC_With_AVEncoder",
    "Video_To_MKV_With_AVEncoder",
    "Video_To_WEBM_With_AVEncoder",
    "Video_To_ASF_With_AVEncoder",
    "Video_To_3GP_With_AVEncoder",
    "Video_To_DV_With_AVEncoder",
    "Video_To_SWF_With_AVEncoder",
    "Video_To_RM_With_AVEncoder",
    "Video_To_FLV_With_AVEncoder",
    "Video_To_ProRes422_With_AVEncoder",
};

void dropLine(const char *) {}

// Null when the builder has no shipped profile, which main counts as a failure of that row.
std::shared_ptr<KWProfile> firstShippedProfile(const char *builder)
{
    const auto profiles = velmora::test::shippedProfilesOf(builder);
    return profiles.isEmpty() ? nullptr : profiles.first().second;
}

// The whole cycle of init, encode and release is inside the timed closure, so the driver's setup
// and teardown count against it. Release comes before the result is judged, so a failed encode is
// also torn down before the next init.
bool runThroughDriver(KWArgument *argument)
{
    AVEncoderInit(nullptr, nullptr);
    AVEncoderSetLogCallback(&dropLine);
    const int result = AVEncoderEncode(argument->argc, argument->argv, argument->duration);
    AVEncoderRelease();
    return result == kAVEncoderSucceeded;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = numberArgument(argc, argv, 1, kDefaultRounds);
    const int sourceSeconds = numberArgument(argc, argv, 2, kDefaultSourceSeconds);

    KWBenchApplication application(argc, argv, VELMORA_BENCH_BUNDLE_DIR);
    if (!application.isValid())
        return 1;
    const QString work = application.workPath();

    const QString ffmpeg = KWAVEncoderFFmpegPath();
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "ffmpeg not found\n");
        return 1;
    }
    const QString source = work + QStringLiteral("/source.mp4");
    std::printf("making a %d s 640x360 source...\n", sourceSeconds);
    if (!makeTestSource(ffmpeg, source, sourceSeconds))
        return 1;
    KWAVEncoderTranslationContext translation;
    translation.ffmpegPath = QFile::encodeName(ffmpeg);

    int failures = 0;
    for (const char *row : kRows) {
        const KWArgvAssembler builder = KWFindArgvAssembler(row);
        const std::shared_ptr<KWProfile> profile = firstShippedProfile(row);
        // A new item per row, so a profile set for one builder is not carried into the next.
        auto item = KWFileNode::fileNodeWithFile(source);
        if (!builder || !profile || !item) {
            std::fprintf(stderr, "%s: no builder, profile or item\n", row);
            ++failures;
            continue;
        }
        // The builder receives just the item, an index and the options, so the profile has to
        // reach it through the item.
        item->setProfile(profile);
        std::vector<double> direct, driver;
        const bool ok = timeAlternately(rounds, [&](int round) -> std::optional<KWBenchPair> {
            const QString folder = work + QStringLiteral("/out%1").arg(round);
            QDir().mkpath(folder);
            KWConvertOptions options{};
            // Both records are built from these options, so the two sides are given the same
            // thread count.
            options.threads = KWProcessorCount();
            KWConvertOptionsSetOutputDir(&options, folder);
            // Fresh records each round: the output name is unique per folder.
            const std::shared_ptr<KWArgument> viaDriver(builder(item.get(), 0, options), &KWArgumentDestroy);
            const std::shared_ptr<KWArgument> viaCommand(builder(item.get(), 0, options), &KWArgumentDestroy);
            if (!viaDriver || !viaCommand)
                return std::nullopt;
            // Translation happens here, before the closures exist, so its cost is in neither
            // encode.
            const QList<QByteArray> command = KWAVEncoderTranslateArguments(
                KWAVEncoderArgumentList(viaCommand->argc, viaCommand->argv), translation);
            // The driver closure holds a share of its record, which keeps argc and argv valid
            // after this lambda returns; the other record is destroyed on return, and its closure
            // works from its own copy of the command list. The pair's order, driver then direct,
            // matches the vectors passed below.
            return KWBenchPair{[viaDriver] { return runThroughDriver(viaDriver.get()); },
                               [command] { return runQuietly(command); }};
        }, driver, direct);
        if (!ok) {
            std::fprintf(stderr, "%s: the encode failed\n", row);
            ++failures;
            continue;
        }
        const double ratio = median(driver) / median(direct);
        // Speed is source length over the driver's median: 20 s encoded in 0.5 s prints 40.0.
        std::printf("%-34s driver %.3f s / direct %.3f s = ratio %.4f (target <= %.2f), %.1f s of source per s\n", row,
                    median(driver), median(direct), ratio, kOverheadTarget, sourceSeconds / median(driver));
    }
    return failures == 0 ? 0 : 1;
}
