// Media information for probing, read in-process with libavformat (a child ffprobe per file
// costs over 100 ms; opening the file here takes milliseconds), and the opening of a local media
// file that it, the subtitle check and the reader of finished outputs share.

#include "convertAndProfile/encoder/KWAVEncoder.h"
#include "convertAndProfile/encoder/KWAVEncoderMediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace {

// Our files only: a playlist inside a file must not make the demuxer reach the network.
constexpr char kProtocolWhitelist[] = "file";

void silenceLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A stream's start time in microseconds; AV_NOPTS_VALUE when unknown.
int64_t startMicroseconds(const AVStream *stream)
{
    if (stream->start_time == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    return av_rescale_q(stream->start_time, stream->time_base, AVRational{1, AV_TIME_BASE});
}

} // namespace

AVFormatContext *KWOpenMediaFile(const QByteArray &path, const AVInputFormat *named)
{
    // FIFOs, devices and folders are refused before anything opens them (a FIFO would block).
    struct stat info;
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    silenceLibraryLog();

    // "file:" keeps a relative name with a colon from being read as a protocol.
    const QByteArray url = path.startsWith('/') ? path : QByteArray("file:") + path;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0);
    AVFormatContext *format = nullptr;
    const int opened = avformat_open_input(&format, url.constData(), named, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

AVEncoderMediaInfoRecord *AVEncoderMediaInfo(const char *path)
{
    if (!path)
        return nullptr;
    AVFormatContext *format = KWOpenMediaFile(QByteArray(path));
    if (!format)
        return nullptr;

    auto *record = static_cast<AVEncoderMediaInfoRecord *>(std::calloc(1, sizeof(AVEncoderMediaInfoRecord)));
    if (!record) {
        avformat_close_input(&format);
        return nullptr;
    }
    if (format->iformat && format->iformat->name)
        std::strncpy(record->formatName, format->iformat->name, sizeof(record->formatName) - 1);
    record->durationMicroseconds = format->duration == AV_NOPTS_VALUE ? -1 : format->duration;
    record->bitRate = format->bit_rate;
    record->streamCount = static_cast<int32_t>(format->nb_streams);
    int64_t videoStart = AV_NOPTS_VALUE;   // in microseconds
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && record->videoStreamCount++ == 0) {
                record->videoWidth = stream->codecpar->width;
                record->videoHeight = stream->codecpar->height;
                record->videoBaseRateNum = stream->r_frame_rate.num;
                record->videoBaseRateDen = stream->r_frame_rate.den;
                videoStart = startMicroseconds(stream);
            }
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++record->audioStreamCount;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++record->subtitleStreamCount;
            break;
        default:
            break;
        }
    }
    // The sound's start against the picture's, once the first video stream is known (it may come
    // after the audio streams).
    if (videoStart != AV_NOPTS_VALUE) {
        int audio = 0;
        for (unsigned i = 0; i < format->nb_streams && audio < kAVEncoderMediaInfoAudioStarts; ++i) {
            const AVStream *stream = format->streams[i];
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            const int64_t start = startMicroseconds(stream);
            if (start != AV_NOPTS_VALUE)
                record->audioStartAfterVideoMicroseconds[audio] =
                    static_cast<int32_t>(std::clamp<int64_t>(start - videoStart, INT32_MIN, INT32_MAX));
            ++audio;
        }
    }
    avformat_close_input(&format);
    return record;
}

double KWMediaFileAverageFrameRate(const QByteArray &path)
{
    AVFormatContext *format = KWOpenMediaFile(path);
    if (!format)
        return 0;
    double rate = 0;
    for (unsigned i = 0; i < format->nb_streams && rate == 0; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const AVRational average = stream->avg_frame_rate;
        const AVRational base = stream->r_frame_rate;
        rate = average.num > 0 && average.den > 0 ? av_q2d(average) : base.num > 0 && base.den > 0 ? av_q2d(base) : -1;
    }
    avformat_close_input(&format);
    return rate > 0 ? rate : 0;
}

void AVEncoderMediaInfoRelease(AVEncoderMediaInfoRecord *record)
{
    std::free(record);
}

bool AVEncoderSubtitleFileIsReadable(const char *path, const char *formatName)
{
    if (!path)
        return false;
    const AVInputFormat *named = nullptr;
    if (formatName) {
        named = av_find_input_format(formatName);
        if (!named)
            return false;
    }
    AVFormatContext *format = KWOpenMediaFile(QByteArray(path), named);
    if (!format)
        return false;
    bool readable = false;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        readable = readable || format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
    avformat_close_input(&format);
    return readable;
}
