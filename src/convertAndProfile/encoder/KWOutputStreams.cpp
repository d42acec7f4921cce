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
#include <memory>
#include <vector>

namespace {

struct Span {
    int listed = -1;   // position in the result; -1: a stream of another kind
    double start = std::numeric_limits<double>::infinity();
    double end = -std::numeric_limits<double>::infinity();
    double summed = 0;   // packet durations added up
    bool untimed = false;   // a packet stated no duration
};

double seconds(int64_t value, AVRational base)
{
    return double(value) * av_q2d(base);
}

// A file holds no frame when this many packets of its streams gave none (a decoder may hold a few
// before its first frame; a damaged stream never gives one).
constexpr int kDecodePacketLimit = 600;

struct DecoderDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
using Decoder = std::unique_ptr<AVCodecContext, DecoderDeleter>;

// A decoder for the stream, opened; null for a stream of another kind or without a decoder.
Decoder openDecoder(const AVStream *stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return nullptr;
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    Decoder context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0
        || avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// Whether the decoder has a frame ready.
bool receivesFrame(AVCodecContext *decoder, AVFrame *frame)
{
    const bool received = avcodec_receive_frame(decoder, frame) >= 0;
    av_frame_unref(frame);
    return received;
}

} // namespace

bool KWOutputHasDecodableFrame(const QString &path)
{
    AVFormatContext *format = KWOpenMediaFile(QFile::encodeName(path));
    if (!format)
        return false;
    std::vector<Decoder> decoders;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        decoders.push_back(openDecoder(format->streams[i]));

    bool decoded = false;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int packets = 0;
    while (packet && frame && !decoded && packets < kDecodePacketLimit && av_read_frame(format, packet) >= 0) {
        const unsigned at = unsigned(packet->stream_index);
        if (at < decoders.size() && decoders[at]) {
            ++packets;
            if (avcodec_send_packet(decoders[at].get(), packet) >= 0)
                decoded = receivesFrame(decoders[at].get(), frame);
        }
        av_packet_unref(packet);
    }
    // The packets read so far may still give a frame once the decoders are drained.
    for (Decoder &decoder : decoders) {
        if (decoded || !decoder || !frame)
            continue;
        if (avcodec_send_packet(decoder.get(), nullptr) >= 0)
            decoded = receivesFrame(decoder.get(), frame);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    decoders.clear();
    avformat_close_input(&format);
    return decoded;
}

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
            span.untimed = span.untimed || duration <= 0;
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
        stream.heldSeconds = span.untimed ? 0 : span.summed;
    }
    return streams;
}

std::optional<KWOutputSoundFormat> KWReadOutputSoundFormat(const QString &path)
{
    AVFormatContext *format = KWOpenMediaFile(QFile::encodeName(path));
    if (!format)
        return std::nullopt;
    std::optional<KWOutputSoundFormat> found;
    for (unsigned i = 0; i < format->nb_streams && !found; ++i) {
        const AVCodecParameters *parameters = format->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVCodec *encoder = avcodec_find_encoder(parameters->codec_id);
        if (!encoder)
            break;
        KWOutputSoundFormat sound;
        sound.encoder = QByteArray(encoder->name);
        sound.sampleRate = parameters->sample_rate;
        sound.channels = parameters->ch_layout.nb_channels;
        sound.bitRate = parameters->bit_rate;
        found = sound;
    }
    avformat_close_input(&format);
    return found;
}
