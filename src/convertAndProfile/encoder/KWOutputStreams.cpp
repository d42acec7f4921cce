#include "convertAndProfile/encoder/KWOutputStreams.h"

#include "convertAndProfile/encoder/KWAVEncoderMediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <QtCore/QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Span {
    int listed = -1;   // position in the result; -1: a stream of another kind
    double start = std::numeric_limits<double>::infinity();
    double end = -std::numeric_limits<double>::infinity();
    double summed = 0;   // packet durations added up, for streams without time stamps
};

double seconds(int64_t value, AVRational base)
{
    return double(value) * av_q2d(base);
}

} // namespace

std::optional<QList<KWOutputStream>> KWReadOutputStreams(const QString &path)
{
    AVFormatContext *format = KWOpenMediaFile(QFile::encodeName(path));
    if (!format)
        return std::nullopt;

    QList<KWOutputStream> streams;
    std::vector<Span> spans(format->nb_streams);
    int audios = 0, videos = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        const bool video = type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (!video && type != AVMEDIA_TYPE_AUDIO)
            continue;
        KWOutputStream listed;
        listed.isAudio = !video;
        listed.index = video ? videos++ : audios++;
        spans[i].listed = int(streams.size());
        streams.append(listed);
    }

    AVPacket *packet = av_packet_alloc();
    while (packet && av_read_frame(format, packet) >= 0) {
        const unsigned at = unsigned(packet->stream_index);
        if (at < spans.size() && spans[at].listed >= 0) {
            Span &span = spans[at];
            const AVRational base = format->streams[at]->time_base;
            const double duration = packet->duration > 0 ? seconds(packet->duration, base) : 0;
            const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (stamp != AV_NOPTS_VALUE) {
                const double begin = seconds(stamp, base);
                span.start = std::min(span.start, begin);
                span.end = std::max(span.end, begin + duration);
            }
            span.summed += duration;
            ++streams[span.listed].packets;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);

    double earliest = std::numeric_limits<double>::infinity();
    for (const Span &span : spans) {
        if (span.listed >= 0 && std::isfinite(span.start))
            earliest = std::min(earliest, span.start);
    }
    for (const Span &span : spans) {
        if (span.listed < 0)
            continue;
        KWOutputStream &stream = streams[span.listed];
        if (std::isfinite(span.end) && std::isfinite(earliest))
            stream.seconds = std::max(0.0, span.end - earliest);
        stream.seconds = std::max(stream.seconds, span.summed);
    }
    return streams;
}

bool KWOutputHoldsVideoFrame(const QString &path)
{
    AVFormatContext *format = KWOpenMediaFile(QFile::encodeName(path));
    if (!format)
        return false;
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext *decoder = index >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
    bool opened = decoder && avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) >= 0
                  && avcodec_open2(decoder, codec, nullptr) >= 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool decoded = false;
    if (opened && packet && frame) {
        // The frame comes out once the decoder's delay is filled, or at the flush after the end.
        bool ended = false;
        while (!decoded && !ended) {
            ended = av_read_frame(format, packet) < 0;
            if (!ended && packet->stream_index != index) {
                av_packet_unref(packet);
                continue;
            }
            const int sent = avcodec_send_packet(decoder, ended ? nullptr : packet);
            av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && !ended)
                continue;   // a broken packet: the next may decode
            decoded = avcodec_receive_frame(decoder, frame) >= 0;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return decoded;
}
