#include "convertAndProfile/mencoderArgv/dvd_encoder/KWHBDVDArgv+FullBackup+MKV.h"

#include "Utilities/KWLog.h"
#include "convertAndProfile/ZQProfileParser.h"
#include "convertAndProfile/avencoderArgv/video_encoder/KWAVVideoArgvPublic.h"
#include "convertAndProfile/encoder/KWAVEncoderMediaFile.h"
#include "convertAndProfile/encoder/KWConcatList.h"
#include "convertAndProfile/encoder/KWDVDToMKV.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWDVDBackupArgvSupport.h"
#include "model/KWDVDGroupTitle.h"
#include "model/KWDVDNode.h"
#include "model/KWDVDTrack.h"
#include "model/ZQDVDSourceInfo.h"
#include "platform/KWDVDTitleReader.h"
#include "platform/KWTemporaryFolder.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr char kBuilderName[] = "DVD_To_DVD_MainBackup_MKV";
constexpr const char *kFixedHead[] = {"encoder", "-i"};
constexpr const char *kFixedOptions[] = {"-m", "-f", "mkv", "-e", "ffmpeg4", "-b"};
constexpr const char *kAudioOptions[] = {"-E", "copy:aac", "-t"};
constexpr char kTitleSuffixFormat[] = "_T%1";

// The tracks' index + 1, joined with ",".
template <typename Track>
QString trackNumbers(const QList<std::shared_ptr<Track>> &tracks)
{
    QStringList numbers;
    for (const auto &track : tracks) {
        if (track)
            numbers.append(QString::number(track->index() + 1));
    }
    return numbers.join(QLatin1Char(','));
}

// ---- Merged titles ----

constexpr int kDefaultChannels = 2;
constexpr int kMostChannels = 6;
const QSizeF kDefaultFrame(720, 576);
const QSizeF kDefaultAspect(4, 3);
constexpr float kDefaultRate = 25;

const QString kChaptersPrefix = QStringLiteral("vrch");   // the merged file's chapters

std::mutex g_mergeMutex;
KWDVDTitleList g_mergeTitles;   // guarded by g_mergeMutex

KWDVDTitleList mergeTitles()
{
    std::lock_guard lock(g_mergeMutex);
    return g_mergeTitles;
}

// The options that make a title's backup a part of the merge of these titles: every part gets
// the first title's picture and one audio stream per track position any title has.
void appendMergePartOptions(KWArgument *argument, const KWDVDTitleList &titles)
{
    const std::shared_ptr<KWDVDTitle> &first = titles.first();
    const std::shared_ptr<KWDVDTVideo> video = first->selectedVideoTrack();
    QSizeF frame = video ? video->videoResolution() : QSizeF();
    QSizeF aspect = video ? video->videoAspect() : QSizeF();
    if (!(frame.width() >= 2 && frame.height() >= 2))
        frame = kDefaultFrame;
    if (!(aspect.width() > 0 && aspect.height() > 0))
        aspect = kDefaultAspect;
    const QString rate = KWExactFrameRate(first->fps() > 0 ? first->fps() : kDefaultRate);
    QList<int> channels;
    for (const std::shared_ptr<KWDVDTitle> &title : titles) {
        const auto &tracks = title->audioTracks();
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const int count = tracks[i] && tracks[i]->channel() > 0 ? std::min(tracks[i]->channel(), kMostChannels)
                                                                    : kDefaultChannels;
            if (i < channels.size())
                channels[i] = std::max(channels[i], count);
            else
                channels.append(count);
        }
    }
    QStringList counts;
    for (const int count : std::as_const(channels))
        counts.append(QString::number(count));
    KWArgumentAppend(argument, "--part-frame");
    KWArgumentAppendFormat(argument, "%dx%d", int(frame.width()) / 2 * 2, int(frame.height()) / 2 * 2);
    KWArgumentAppend(argument, "--part-aspect");
    KWArgumentAppendFormat(argument, "%g:%g", aspect.width(), aspect.height());
    KWArgumentAppend(argument, "--part-rate");
    KWArgumentAppendText(argument, rate);
    KWArgumentAppend(argument, "--part-audio");
    KWArgumentAppendText(argument, counts.isEmpty() ? QStringLiteral("none") : counts.join(QLatin1Char(',')));
}

// The seconds of a title its part holds: the trimmed section, else the whole title.
int titleSeconds(const KWDVDTitle &title)
{
    const std::shared_ptr<KWDVDTitleSetting> setting = title.setting();
    if (setting && setting->trimEnable() && title.length() > 0)
        return int(setting->trimEndSeconds(title.length()) - setting->trimStartSeconds(title.length()));
    return std::max(0, title.length());
}

// A file of our own in the builders' temporary folder holding the bytes; null when it cannot be
// written.
QString writeTemporaryFile(const QString &prefix, const QByteArray &bytes)
{
    const QString path = KWTemporaryFolder::createTemporaryFile(prefix, QString(), KWAVVideoArgvTemporaryFolder());
    QSaveFile file(path);
    if (path.isNull() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (!path.isNull())
            QFile::remove(path);
        return QString();
    }
    return path;
}

// The chapters of the joined file (the join itself drops them): each part's own, moved by the
// length of the parts before it, numbered on, as ffmetadata text; empty when no part has any or
// a part cannot be read (its length unknown, the later chapters would be misplaced).
QByteArray joinedChapters(const QStringList &parts)
{
    QByteArray text;
    double offset = 0;
    int number = 0;
    for (const QString &part : parts) {
        AVFormatContext *context = KWOpenMediaFile(QFile::encodeName(part));
        if (!context || context->duration <= 0) {
            if (context)
                avformat_close_input(&context);
            KWLog("%s: the part %@ cannot be read; the merged file has no chapters", kBuilderName, part);
            return QByteArray();
        }
        for (unsigned i = 0; i < context->nb_chapters; ++i) {
            const AVChapter *chapter = context->chapters[i];
            const double base = av_q2d(chapter->time_base);
            const double start = offset + double(chapter->start) * base;
            const double end = offset + double(chapter->end) * base;
            char lines[160];
            std::snprintf(lines, sizeof lines, "[CHAPTER]\nTIMEBASE=1/1000\nSTART=%lld\nEND=%lld\ntitle=Chapter %d\n",
                          static_cast<long long>(std::llround(start * 1000)), static_cast<long long>(std::llround(end * 1000)),
                          ++number);
            text += lines;
        }
        offset += double(context->duration) / AV_TIME_BASE;
        avformat_close_input(&context);
    }
    return text.isEmpty() ? text : ";FFMETADATA1\n" + text;
}

// The language of each sound track of the joined file, by position: the join keeps the first
// part's stream tags, and a part whose title lacks the track holds silence without a language, so
// each position takes the language of the first title whose track there states one (read from the
// disc's title tables). Null where none does or the disc cannot be read.
QStringList joinedSoundLanguages(const QString &disc, const KWDVDTitleList &titles)
{
    QStringList languages;
    const std::unique_ptr<KWDVDTitleReader> reader = KWDVDTitleReader::open(disc);
    if (!reader)
        return languages;
    for (const std::shared_ptr<KWDVDTitle> &title : titles) {
        const std::optional<KWDVDTitleLayout> layout = reader->titleLayout(title->index() + 1);
        const auto &tracks = title->audioTracks();
        for (qsizetype i = 0; layout && i < tracks.size(); ++i) {
            const int number = tracks[i] ? tracks[i]->index() : -1;
            const QString language = number >= 0 && number < int(layout->audioStreams.size())
                ? KWDVDToMKVLanguageCode(layout->audioStreams[size_t(number)].language)
                : QString();
            if (i >= languages.size())
                languages.resize(i + 1);
            if (languages[i].isNull())
                languages[i] = language;
        }
    }
    return languages;
}

KWArgument *joinTitles(KWDVDGroupTitle &group, const KWConvertOptions &options)
{
    const KWDVDTitleList titles = group.titles();
    QString list;
    QStringList parts;
    int duration = 0;
    for (const std::shared_ptr<KWDVDTitle> &title : titles) {
        const QString line = title ? KWConcatListLine(title->outputName()) : QString();
        if (!title || title->outputName().isEmpty() || line.isNull()) {
            KWLog("%s: a title to merge has no part to join; no command line", kBuilderName);
            return nullptr;
        }
        list += line;
        parts.append(title->outputName());
        duration += titleSeconds(*title);
    }
    const QString output = KWDVDBackupOutputPath(group, options, QString());
    if (titles.isEmpty() || output.isNull()) {
        KWLog("%s: the merged titles have no title or no output path; no command line", kBuilderName);
        return nullptr;
    }
    const QString listFile = writeTemporaryFile(kKWConcatListPrefix, list.toUtf8());
    if (listFile.isNull()) {
        KWLog("%s: cannot write the list of the parts to join", kBuilderName);
        return nullptr;
    }
    const QByteArray chapters = joinedChapters(parts);
    const QString chaptersFile = chapters.isEmpty() ? QString() : writeTemporaryFile(kChaptersPrefix, chapters);
    KWArgument *argument = KWArgumentCreate();
    if (!argument)
        return nullptr;
    for (const char *text : {"encoder", "-y", "-f", "concat", "-i"})
        KWArgumentAppend(argument, text);
    KWArgumentAppendText(argument, listFile);
    if (!chaptersFile.isNull()) {
        for (const char *text : {"-f", "ffmetadata", "-i"})
            KWArgumentAppend(argument, text);
        KWArgumentAppendText(argument, chaptersFile);
    }
    KWArgumentAppend(argument, "-map");
    KWArgumentAppend(argument, "0");
    const QStringList languages =
        joinedSoundLanguages(group.sourceInfo() ? group.sourceInfo()->path() : QString(), titles);
    for (qsizetype i = 0; i < languages.size(); ++i) {
        if (languages[i].isNull())
            continue;
        KWArgumentAppendFormat(argument, "-metadata:s:a:%d", int(i));
        KWArgumentAppendText(argument, QStringLiteral("language=") + languages[i]);
    }
    if (!chaptersFile.isNull()) {
        KWArgumentAppend(argument, "-map_chapters");
        KWArgumentAppend(argument, "1");
    }
    for (const char *text : {"-c", "copy", "-f", "matroska"})
        KWArgumentAppend(argument, text);
    KWArgumentAppendText(argument, output);
    argument->duration = duration;
    KWArgument *finished = KWArgumentFinish(argument, kBuilderName);
    if (finished)
        group.setOutputName(output);
    return finished;
}

} // namespace

void DVD_To_MKV_SetMergeTitles(const KWDVDTitleList &titles)
{
    std::lock_guard lock(g_mergeMutex);
    g_mergeTitles = titles;
}

KWArgument *DVD_To_DVD_MainBackup_MKV(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    if (item && item->nodeKind() == ZQNodeKind::DVDGroupTitle)
        return joinTitles(*static_cast<KWDVDGroupTitle *>(item), options);
    const KWDVDBackupSource source = KWDVDBackupSourceFor(item, titleIndex);
    if (!source.node)
        return nullptr;
    const KWDVDTitle &title = *source.title;
    const std::shared_ptr<KWProfile> profile = source.node->profile();
    const QString bitrate = profile && profile->videoQuality() ? profile->videoQuality()->currentValue() : QString();
    const std::shared_ptr<KWDVDTitleSetting> setting = title.setting();
    const bool trimmed = setting && setting->trimEnable() && title.length() > 0;
    const QString number = QString::number(titleIndex + 1);
    const QString output = KWDVDBackupOutputPath(*source.node, options, QString::fromLatin1(kTitleSuffixFormat).arg(number));
    if (output.isNull()) {
        KWLog("%s: no output path can be made", kBuilderName);
        return nullptr;
    }
    source.title->setOutputName(output);

    KWArgument *argument = KWArgumentCreate();
    if (!argument)
        return nullptr;
    for (const char *text : kFixedHead)
        KWArgumentAppend(argument, text);
    KWArgumentAppendText(argument, source.node->sourceInfo()->path());
    for (const char *text : kFixedOptions)
        KWArgumentAppend(argument, text);
    KWArgumentAppendText(argument, bitrate.isNull() ? QStringLiteral("") : bitrate);
    for (const char *text : kAudioOptions)
        KWArgumentAppend(argument, text);
    KWArgumentAppendText(argument, number);
    if (trimmed) {
        // The backup starts where the trim does (the length follows from the duration).
        KWArgumentAppend(argument, kKWDVDToMKVStartOption);
        KWArgumentAppendFormat(argument, "%u", setting->trimStartSeconds(title.length()));
    }
    if (!title.audioTracks().isEmpty()) {
        KWArgumentAppend(argument, "-a");
        KWArgumentAppendText(argument, trackNumbers(title.audioTracks()));
    }
    if (!title.subtitleTracks().isEmpty()) {
        KWArgumentAppend(argument, "-s");
        KWArgumentAppendText(argument, trackNumbers(title.subtitleTracks()));
    }
    const KWDVDTitleList merged = mergeTitles();
    if (!merged.isEmpty() && merged.contains(source.title))
        appendMergePartOptions(argument, merged);
    KWArgumentAppend(argument, "-o");
    KWArgumentAppendText(argument, output);
    if (trimmed) {
        // Whole end second less whole start second: both read through the setting's rounding.
        const qint64 start = setting->trimStartSeconds(title.length());
        const qint64 end = setting->trimEndSeconds(title.length());
        argument->duration = static_cast<int>(end - start);
    }
    return KWArgumentFinish(argument, kBuilderName);
}

KWArgument *DVD_Backup_To_MKV(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options)
{
    return DVD_To_DVD_MainBackup_MKV(item, titleIndex, options);
}
