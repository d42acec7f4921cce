#include "platform/KWPlayerSourceReader.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace {

bool namesRegularFile(const std::string &path)
{
    struct stat info {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The ids of the source's audio streams in libavformat's order; false when it is no transport
// stream (or cannot be read).
bool transportStreamAudioIds(const std::string &path, std::vector<int> &ids)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return false;
    const bool transportStream = context->iformat && std::strcmp(context->iformat->name, "mpegts") == 0;
    // mplayer's reader numbers the streams once their probe is done, as here: a private stream
    // that the probe finds to be sound counts among the audio streams.
    if (transportStream && avformat_find_stream_info(context, nullptr) >= 0) {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                ids.push_back(context->streams[i]->id);
        }
    }
    avformat_close_input(&context);
    return transportStream;
}

} // namespace

void KWReadTransportStreamsByTimeStamps(std::vector<std::string> &arguments)
{
    const std::string *source = nullptr;
    for (size_t i = 0; i < arguments.size() && !source; ++i) {
        if (arguments[i] == "-dvd-device")
            ++i;
        else if (namesRegularFile(arguments[i]))
            source = &arguments[i];
    }
    std::vector<int> audioIds;
    if (!source || !transportStreamAudioIds(*source, audioIds))
        return;
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != "-aid")
            continue;
        char *end = nullptr;
        const long id = std::strtol(arguments[i + 1].c_str(), &end, 10);
        if (end == arguments[i + 1].c_str() || *end != '\0')
            continue;
        for (size_t n = 0; n < audioIds.size(); ++n) {
            if (audioIds[n] == id) {
                arguments[i + 1] = std::to_string(n);
                break;
            }
        }
    }
    arguments.push_back("-demuxer");
    arguments.push_back("lavf");
}
