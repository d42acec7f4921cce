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
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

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

// Time stamps read for a stream's grid: at most this many of its packets (ten seconds at 30 fps),
// and at most this many packets in all, should the stream be sparse.
constexpr size_t kStampPackets = 300;
constexpr int kStampReads = 3000;

// The step between neighbouring frames that the stamps' intervals show: the most common interval
// where a third of them lie on it within a clock tick or 2 % (a grid kept to its clock, with
// dropped frames or frames written only on change), else their median (a browser's 60 fps on a
// 1 ms clock lies 3-6 ms either side of its grid, so its intervals spread from 5 to 29 ms and the
// most common one may be 13); then the mean of the intervals within half a step of it, which an
// interval of two steps does not reach where the stamps lie within a quarter step of their grid.
double stampStep(const std::vector<int64_t> &stamps)
{
    std::vector<int64_t> intervals;
    for (size_t i = 1; i < stamps.size(); ++i)
        intervals.push_back(stamps[i] - stamps[i - 1]);
    std::map<int64_t, int> counts;
    for (const int64_t interval : intervals)
        ++counts[interval];
    const int64_t common = std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
                               return a.second < b.second;
                           })->first;
    const int64_t near = std::max<int64_t>(1, common / 50);
    const auto onCommon = std::count_if(intervals.begin(), intervals.end(),
                                        [&](int64_t interval) { return std::abs(interval - common) <= near; });
    double step = double(common);
    if (3 * size_t(onCommon) < intervals.size()) {
        std::vector<int64_t> sorted = intervals;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        step = double(sorted[sorted.size() / 2]);
    }
    double sum = 0;
    int within = 0;
    for (const int64_t interval : intervals) {
        if (std::abs(double(interval) - step) <= step / 2) {
            sum += double(interval);
            ++within;
        }
    }
    return within > 0 ? sum / within : step;
}

// The rate the video stream's frames lie on by their time stamps (a variable-rate Matroska's base
// rate lies near its average, a WebM's is its clock's multiple of the frames' rate). Each stamp
// gets the number of whole steps nearest to its distance from the first along the line fitted so
// far, and the line (its start and its step) is fitted again by least squares through them, over
// the first 8 stamps, then twice as many each round until all are in, each round until no stamp
// changes its step: a dropped frame (two steps) and stamps up to about a third of a step off
// their grid (a browser's 60 fps on a 1 ms clock, each frame 3-6 ms early or late) leave the
// line where it is, which an interval rounded on its own does not (an 8 ms interval counts no
// step at 60 fps, a 26 ms one two: 46.5 to 57 fps). The first stamp's own error is in the fitted
// start, not in every distance; the span from the first to the last stamp alone would carry both
// ends' errors (29.95 for a 2 s clip at 30 in Matroska). Packets are read, none decoded, the
// other streams' skipped; 0/0 where fewer than two stamps differ.
AVRational stampFrameRate(AVFormatContext *format, int index)
{
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    std::vector<int64_t> stamps;
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return {0, 0};
    for (int reads = 0; reads < kStampReads && stamps.size() < kStampPackets && av_read_frame(format, packet) >= 0;
         ++reads) {
        const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == index && stamp != AV_NOPTS_VALUE)
            stamps.push_back(stamp);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);

    // Packets come in decoding order; the frames are shown in the order of their stamps.
    std::sort(stamps.begin(), stamps.end());
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
    if (stamps.size() < 2)
        return {0, 0};
    const size_t n = stamps.size();
    std::vector<double> distances(n);
    for (size_t i = 0; i < n; ++i)
        distances[i] = double(stamps[i] - stamps[0]);
    constexpr size_t kFirstStamps = 8;
    constexpr int kRounds = 10;
    double start = 0;
    double step = stampStep(stamps);
    std::vector<int64_t> steps(n, 0);
    for (size_t count = std::min(kFirstStamps, n);; count = std::min(n, count * 2)) {
        for (int round = 0; round < kRounds; ++round) {
            bool changed = false;
            for (size_t i = 1; i < count; ++i) {
                // Each stamp at least one step after the one before it.
                const int64_t nearest =
                    std::max<int64_t>(std::llround((distances[i] - start) / step), steps[i - 1] + 1);
                changed = changed || nearest != steps[i];
                steps[i] = nearest;
            }
            // Least squares of the distances over their steps.
            double meanStep = 0;
            double meanDistance = 0;
            for (size_t i = 0; i < count; ++i) {
                meanStep += double(steps[i]) / double(count);
                meanDistance += distances[i] / double(count);
            }
            double covariance = 0;
            double variance = 0;
            for (size_t i = 0; i < count; ++i) {
                covariance += (double(steps[i]) - meanStep) * (distances[i] - meanDistance);
                variance += (double(steps[i]) - meanStep) * (double(steps[i]) - meanStep);
            }
            if (!(variance > 0))
                return {0, 0};
            step = covariance / variance;
            start = meanDistance - step * meanStep;
            if (!(step > 0))
                return {0, 0};
            if (round > 0 && !changed)
                break;
        }
        if (count == n)
            break;
    }
    const double secondsPerStep = step * av_q2d(format->streams[index]->time_base);
    if (!std::isfinite(secondsPerStep) || !(secondsPerStep > 0))
        return {0, 0};
    return av_d2q(1 / secondsPerStep, INT_MAX);
}

// How long the video stream lasts from its start, in microseconds: its stated length, else the
// file's (neither one guessed from the bit rate); else, for a file that states none, read from the
// file's start to its end (packets only, the other streams skipped): a recording written while it
// was made (no length, no index) lasts to its latest packet's time stamp plus that packet's
// length, and at least one step of the frames' grid (frameRate): a browser's WebM states no frame
// lengths, and libavformat gives each packet one tick of its base rate (1 ms on a 1 ms clock), so
// that a 4 s clip at 60 would last 3.975 s, a frame short; a raw H.264 or HEVC stream, whose
// packets carry no time stamp, lasts its frames (one a packet) at frameRate.
// -1 when none is known.
int64_t videoLengthMicroseconds(AVFormatContext *format, int index, AVRational frameRate)
{
    AVStream *stream = format->streams[index];
    const bool stated = format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    if (stated && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base, AVRational{1, AV_TIME_BASE});
    if (stated && format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return format->duration;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // From the start again: the reading of the stamps may have taken the packets of a short file.
    // A raw stream, which has no stamps to seek to, from its first byte.
    const int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (av_seek_frame(format, index, first, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return -1;
    const bool knownRate = frameRate.num > 0 && frameRate.den > 0;
    // One step of the grid in the stream's ticks (16.67 on a 1 ms clock at 60 fps).
    const double step = knownRate ? 1 / (av_q2d(frameRate) * av_q2d(stream->time_base)) : 0;
    int64_t end = AV_NOPTS_VALUE;
    int64_t last = AV_NOPTS_VALUE;   // the latest stamp
    int64_t frames = 0;
    while (av_read_frame(format, packet) >= 0) {
        const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == index) {
            ++frames;
            if (stamp != AV_NOPTS_VALUE) {
                const int64_t packetEnd = stamp + std::max<int64_t>(packet->duration, std::llround(step));
                end = end == AV_NOPTS_VALUE ? packetEnd : std::max(end, packetEnd);
                last = last == AV_NOPTS_VALUE ? stamp : std::max(last, stamp);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (end == AV_NOPTS_VALUE)
        return knownRate && frames > 0 ? av_rescale_q(frames, av_inv_q(frameRate), AVRational{1, AV_TIME_BASE}) : -1;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? std::min(stream->start_time, end) : 0;
    double ticks = double(end - start);
    // The last frame from its grid point on, the grid laid through the first stamp: the length is
    // then whole frames of the grid (4 s for 240 frames at 60), not the first and last stamps'
    // jitter (3.996 s).
    if (step > 0)
        ticks = std::max(ticks, (std::round(double(last - start) / step) + 1) * step);
    return std::llround(ticks * av_q2d(stream->time_base) * AV_TIME_BASE);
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
    int firstVideo = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && record->videoStreamCount++ == 0) {
                firstVideo = int(i);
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
    // Read for every stream: a common base rate may still be a finer clock than the frames' (a
    // browser's WebM says 120 for 30 fps on a 1 ms clock), and a stated rate an average.
    record->videoLengthMicroseconds = -1;
    if (firstVideo >= 0) {
        const AVRational stamped = stampFrameRate(format, firstVideo);
        record->videoStampRateNum = stamped.num;
        record->videoStampRateDen = stamped.den;
        // The frames' grid for a length read from the packets: the stamps' where they were read,
        // else the base rate (a raw stream's, from its headers).
        const AVRational frameRate =
            stamped.num > 0 && stamped.den > 0 ? stamped : format->streams[firstVideo]->r_frame_rate;
        record->videoLengthMicroseconds = videoLengthMicroseconds(format, firstVideo, frameRate);
    }
    avformat_close_input(&format);
    return record;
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
