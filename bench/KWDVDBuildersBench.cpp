// The DVD builders of each family through the encoder core (the vector as the builder writes it,
// planned and run by the core) against the same planned mencoder and ffmpeg commands run directly,
// on a generated 20 s PAL title. Prints per family the medians, their ratio and the encoding speed
// in seconds of title per second.
//
// usage: bench_dvd_builders [rounds] [seconds of title]

#include "KWBenchSupport.h"

#include "Utilities/Utilities.h"
#include "convertAndProfile/encoder/KWMEncoder.h"
#include "convertAndProfile/encoder/KWMEncoderCommand.h"
#include "convertAndProfile/encoder/KWQBVideoCore.h"
#include "model/KWDVDNode.h"
#include "platform/KWDVDStructure.h"

#include "mencoderArgv/DVDShippedProfiles.h"
#include "support/DVDItem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace velmora::bench;

namespace {

constexpr int kDefaultRounds = 5;
constexpr int kDefaultTitleSeconds = 20;
constexpr double kOverheadTarget = 1.03;

// One row per family.
const char *const kRows[] = {
    "DVD_To_Video_Other_AVI_DIVX_With_MEncoder",   // AVI, DivX
    "DVD_To_PCGen_AVI_MP3_Audio_With_MEncoder",    // AVI, Xvid (the shipped codec)
    "DVD_To_MacGen_MP4_H264_With_MEncoder",        // H.264
    "DVD_To_PCGen_AVC_With_MEncoder",              // AVC
    "DVD_To_Video_Youtube_FLV_With_MEncoder",      // FLV
    "DVD_To_MacGen_MP4_MPEG4_With_MEncoder",       // MPEG-4
    "DVD_to_TS_Video_H264_With_Mencoder",          // transport stream, H.264
    "DVD_to_TS_Video_MPEG4_With_Mencoder",         // transport stream, MPEG-4
    "DVD_To_PCGen_MPEG_MPEG2_With_MEncoder",       // MPEG-2, audio copied
    "DVD_To_PCGen_MPEG2_MP2_With_MEncoder",        // MPEG-2, MP2 (also the transport-stream MPEG-2)
    "DVD_to_MSZune_WMV2_With_Mencoder",            // WMV
    "DVD_To_Music_MP3_With_MEncoder",              // audio only, MP3
    "DVD_To_Music_AAC_With_MEncoder",              // audio only, AAC
    "DVD_To_Music_AC3_With_MEncoder",              // audio only, AC-3
    "DVD_To_DVDMainBackup_MPEG_With_MEncoder",     // main-title MPEG-2 backup
};

void dropLine(const char *) {}

std::optional<KWMEncoderTitleInfo> titleInfo(const QByteArray &device, int title)
{
    const std::optional<KWDVDStructure> structure = KWReadDVDStructure(QFile::decodeName(device));
    if (!structure || title < 1 || title > int(structure->titles.size()))
        return std::nullopt;
    const KWDVDTitleStructure &found = structure->titles[title - 1];
    KWMEncoderTitleInfo info;
    info.lengthSeconds = found.hours * 3600.0 + found.minutes * 60.0 + found.seconds + found.frames / 25.0;
    for (const KWDVDAudioStreamInfo &audio : found.audioStreams)
        info.audioStreamIds.append(audio.streamId);
    return info;
}

bool runThroughCore(KWArgument *argument)
{
    ZLog_SetCallBackFun(&dropLine);
    const intptr_t result = QB_Encoder_Entry(argument->argc, argument->argv, argument->duration);
    QB_Encoder_Clear();
    return result == kQBEncoderSucceeded;
}

// The steps the core plans for the vector, run one after another.
bool runPlanned(KWArgument *argument, const QString &workFolder)
{
    QList<QByteArray> words;
    for (int i = 1; i < argument->argc; ++i)
        words.append(QByteArray(argument->argv[i]));
    KWMEncoderPlanContext context;
    context.workFolder = workFolder;
    context.titleInfo = titleInfo;
    const KWMEncoderPlan plan = KWMEncoderMakePlan(words, argument->duration, context);
    if (!plan.refusal.isNull())
        return false;
    for (const KWMEncoderStep &step : plan.steps) {
        // The copied AC-3 track's cut is made in this process, as the core makes it.
        if (step.program == KWMEncoderProgram::AC3Trim) {
            QString reason;
            if (step.arguments.size() != 2
                || !KWMEncoderTrimProbedAC3(QFile::decodeName(step.arguments[0]), QFile::decodeName(step.arguments[1]),
                                            &reason))
                return false;
            continue;
        }
        QList<QByteArray> command{step.program == KWMEncoderProgram::MEncoder ? QByteArray("mencoder")
                                                                              : QByteArray("ffmpeg")};
        command.append(step.arguments);
        if (!runQuietly(command))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = numberArgument(argc, argv, 1, kDefaultRounds);
    const int titleSeconds = numberArgument(argc, argv, 2, kDefaultTitleSeconds, 2);

    KWBenchApplication application(argc, argv, VELMORA_BENCH_BUNDLE_DIR);
    if (!application.isValid())
        return 1;
    const QString work = application.workPath();

    std::printf("making a %d s PAL title...\n", titleSeconds);
    if (!makeTestDisc(QStringLiteral("ffmpeg"), work, titleSeconds)) {
        std::fprintf(stderr, "the disc could not be made (ffmpeg, dvdauthor)\n");
        return 1;
    }
    const QString disc = work + QStringLiteral("/disc");

    int failures = 0;
    for (const char *row : kRows) {
        const KWArgvAssembler entry = KWFindDVDArgvAssembler(row);
        const std::shared_ptr<KWProfile> profile = velmora::test::shippedDVDProfile(row);
        const auto node = profile ? velmora::test::readDisc(disc, profile) : nullptr;
        if (!entry || !node || node->titles().isEmpty()) {
            std::fprintf(stderr, "%s: no entry, profile or title\n", row);
            ++failures;
            continue;
        }
        std::vector<double> core, direct;
        const bool ok = timeAlternately(rounds, [&](int round) -> std::optional<KWBenchPair> {
            const QString folder = work + QStringLiteral("/out%1").arg(round);
            const QString planFolder = work + QStringLiteral("/plan%1").arg(round);
            QDir().mkpath(folder);
            QDir().mkpath(planFolder);
            KWConvertOptions options{};
            options.threads = KWProcessorCount();
            KWConvertOptionsSetOutputDir(&options, folder);
            const std::shared_ptr<KWArgument> viaCore(entry(node.get(), 0, options), &KWArgumentDestroy);
            const std::shared_ptr<KWArgument> viaPlan(entry(node.get(), 0, options), &KWArgumentDestroy);
            if (!viaCore || !viaPlan)
                return std::nullopt;
            return KWBenchPair{[viaCore] { return runThroughCore(viaCore.get()); },
                               [viaPlan, planFolder] { return runPlanned(viaPlan.get(), planFolder); }};
        }, core, direct);
        if (!ok) {
            std::fprintf(stderr, "%s: the conversion failed\n", row);
            ++failures;
            continue;
        }
        const double ratio = median(core) / median(direct);
        std::printf("%-44s core %.3f s / direct %.3f s = ratio %.4f (target <= %.2f), %.1f s of title per s\n", row,
                    median(core), median(direct), ratio, kOverheadTarget, titleSeconds / median(core));
    }
    return failures == 0 ? 0 : 1;
}
