#include "platform/KWStreamTurn.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/time.h>
}

#include <cmath>
#include <mutex>

namespace {

constexpr char kProtocolWhitelist[] = "http,https,tcp,tls,crypto";

struct ProbeLimits {
    const std::atomic<bool> *cancelled = nullptr;
    int64_t deadlineMicroseconds = 0;
};

// libavformat asks this while it waits on the network: non-zero ends the wait.
int interrupted(void *opaque)
{
    const auto *limits = static_cast<const ProbeLimits *>(opaque);
    return (limits->cancelled && limits->cancelled->load()) || av_gettime_relative() > limits->deadlineMicroseconds;
}

// The display matrix's counter-clockwise angle as a clockwise quarter turn: 0, 90, 180 or 270.
int clockwiseQuarterTurn(double counterClockwiseDegrees)
{
    if (!std::isfinite(counterClockwiseDegrees))
        return 0;
    const double degrees = -counterClockwiseDegrees;
    const long turns = std::lround(degrees / 90.0);
    if (std::fabs(degrees - double(turns) * 90.0) > 1.0)
        return 0;
    return int(((turns % 4) + 4) % 4) * 90;
}

const int32_t *displayMatrix(const AVStream *stream)
{
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    const AVPacketSideData *data = av_packet_side_data_get(
        stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    return data && data->size >= int(9 * sizeof(int32_t)) ? reinterpret_cast<const int32_t *>(data->data) : nullptr;
#else
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    return data && size >= 9 * sizeof(int32_t) ? reinterpret_cast<const int32_t *>(data) : nullptr;
#endif
}

// The first video stream that is not a cover picture; null when there is none.
const AVStream *firstVideo(const AVFormatContext *format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

// The container's sample aspect, else the codec's; num 0 when neither says.
AVRational sampleAspect(AVFormatContext *format, const AVStream *stream)
{
    return av_guess_sample_aspect_ratio(format, const_cast<AVStream *>(stream), nullptr);
}

} // namespace

KWStreamShape KWProbeStreamShape(const QString &address, const std::atomic<bool> *cancelled, int timeoutMs)
{
    const QByteArray url = address.toUtf8();
    if (!(url.startsWith("http://") || url.startsWith("https://")))
        return {};
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    ProbeLimits limits{cancelled, av_gettime_relative() + int64_t(timeoutMs) * 1000};
    AVFormatContext *format = avformat_alloc_context();
    if (!format)
        return {};
    format->interrupt_callback = {interrupted, &limits};
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0);
    // Each network read gives up after the time bound too (the interrupt is only asked between
    // waits).
    av_dict_set_int(&options, "rw_timeout", int64_t(timeoutMs) * 1000, 0);
    const int opened = avformat_open_input(&format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return {};   // the context was freed
    const AVStream *stream = firstVideo(format);
    if (!stream || sampleAspect(format, stream).num <= 0) {
        // The header names no video stream, or not its pixels' shape: the stream's first
        // parameters tell them.
        format->probesize = kKWStreamShapeProbeBytes;
        if (avformat_find_stream_info(format, nullptr) >= 0)
            stream = firstVideo(format);
    }
    KWStreamShape shape;
    if (stream) {
        if (const int32_t *matrix = displayMatrix(stream))
            shape.clockwiseTurn = clockwiseQuarterTurn(av_display_rotation_get(matrix));
        const AVRational aspect = sampleAspect(format, stream);
        if (aspect.num > 0 && aspect.den > 0)
            shape.pixelAspect = av_q2d(aspect);
    }
    avformat_close_input(&format);
    return shape;
}
