// A stand-in online-video plug-in for tests. It builds its records from a fixture file named by
// the page address ("...?fixture=<percent-encoded path>"), one directive per line, fields
// separated by tabs:
//
//   status <n>                 the record's status (3: a newer plug-in is needed)
//   null                       answer NULL instead of a record
//   gate                       hold the answer until the test releases the gate
//   title|cover1|cover2 <text> copied into the field without a terminator when it fills it
//   duration <n>
//   nullstream                 a NULL entry in the stream array
//   stream <size> <codec> <container> <quality> <addresses>
//                              addresses separated by spaces; "NULL" is a NULL entry, "-" alone
//                              a NULL address array, "<address>*<n>" n copies; the three short
//                              fields are copied like the title
//   repeat <n>                 the next stream line counts n times
//
// Variants of the library are built from this file: without one of the required entry points,
// without SetProxy, and with GetStructVersion answering 102 or missing. Functions named
// kwtest_* let a test that loads the same library steer it and read what happened.

#include "youtube/KWOnlineVideoPlugin.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#ifndef TEST_PLUGIN_STRUCT_VERSION
#define TEST_PLUGIN_STRUCT_VERSION 101
#endif

namespace {

std::mutex g_mutex;
std::condition_variable g_gateChanged;
bool g_gateOpen = false;
int g_held = 0;
int g_initializeResult = 1;
int g_initializeCalls = 0;
int g_uninstallCalls = 0;
int g_answers = 0;
int g_proxyCalls = 0;
std::string g_lastProxy;

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

[[maybe_unused]] std::string percentDecoded(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Copies into a field; a text that fills the field gets no terminator.
template <size_t N>
void fill(char (&field)[N], const std::string &text)
{
    memset(field, 0, N);
    memcpy(field, text.data(), std::min(N, text.size()));
}

char *duplicate(const std::string &text)
{
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

[[maybe_unused]] online_video_stream *makeStream(const std::vector<std::string> &fields)
{
    auto *stream = static_cast<online_video_stream *>(calloc(1, sizeof(online_video_stream)));
    stream->size = fields.size() > 1 ? strtod(fields[1].c_str(), nullptr) : 0;
    fill(stream->codec, fields.size() > 2 ? fields[2] : std::string());
    fill(stream->container, fields.size() > 3 ? fields[3] : std::string());
    fill(stream->quality, fields.size() > 4 ? fields[4] : std::string());
    const std::string addressText = fields.size() > 5 ? fields[5] : std::string();
    if (addressText == "-") {
        stream->url_count = 1;
        stream->urls = nullptr;
        return stream;
    }
    std::vector<std::string> addresses;
    for (const std::string &token : split(addressText, ' ')) {
        if (token.empty())
            continue;
        const size_t star = token.rfind('*');
        const int copies = star == std::string::npos ? 1 : atoi(token.c_str() + star + 1);
        for (int i = 0; i < copies; ++i)
            addresses.push_back(star == std::string::npos ? token : token.substr(0, star));
    }
    stream->url_count = uint32_t(addresses.size());
    stream->urls = static_cast<char **>(calloc(addresses.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < addresses.size(); ++i)
        stream->urls[i] = addresses[i] == "NULL" ? nullptr : duplicate(addresses[i]);
    return stream;
}

[[maybe_unused]] void freeStream(online_video_stream *stream)
{
    if (!stream)
        return;
    if (stream->urls) {
        for (uint32_t i = 0; i < stream->url_count; ++i)
            free(stream->urls[i]);
        free(stream->urls);
    }
    free(stream);
}

} // namespace

extern "C" {

#ifndef OMIT_GetVersion
__attribute__((visibility("default"))) const char *GetVersion(void)
{
    return "test 1.0";
}
#endif

#ifndef OMIT_initialize
__attribute__((visibility("default"))) unsigned char initialize(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_initializeCalls;
    return g_initializeResult ? 1 : 0;
}
#endif

#ifndef OMIT_SetProxy
__attribute__((visibility("default"))) void SetProxy(const char *proxy)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_proxyCalls;
    g_lastProxy = proxy ? proxy : "(null)";
}
#endif

#ifndef OMIT_get_online_video_info_20120922
__attribute__((visibility("default"))) online_video_info *get_online_video_info_20120922(const char *pageAddress)
{
    const std::string address = pageAddress ? pageAddress : "";
    const size_t key = address.find("fixture=");
    std::string path = key == std::string::npos ? std::string() : percentDecoded(address.substr(key + 8));
    std::ifstream file(path);
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(file, line))
        lines.push_back(split(line, '\t'));

    bool answerNull = !file.is_open() && lines.empty();
    bool gate = false;
    for (const auto &fields : lines) {
        if (!fields.empty() && fields[0] == "null")
            answerNull = true;
        if (!fields.empty() && fields[0] == "gate")
            gate = true;
    }
    if (gate) {
        std::unique_lock<std::mutex> lock(g_mutex);
        ++g_held;
        g_gateChanged.notify_all();
        g_gateChanged.wait(lock, [] { return g_gateOpen; });
        --g_held;
    }
    auto counted = [](online_video_info *info) {
        std::lock_guard<std::mutex> lock(g_mutex);
        ++g_answers;
        return info;
    };
    if (answerNull)
        return counted(nullptr);

    auto *info = static_cast<online_video_info *>(calloc(1, sizeof(online_video_info)));
    std::vector<online_video_stream *> streams;
    int repeat = 1;
    for (const auto &fields : lines) {
        if (fields.empty())
            continue;
        const std::string &name = fields[0];
        const std::string value = fields.size() > 1 ? fields[1] : std::string();
        if (name == "status")
            info->status = atoi(value.c_str());
        else if (name == "title")
            fill(info->title, value);
        else if (name == "cover1")
            fill(info->cover1, value);
        else if (name == "cover2")
            fill(info->cover2, value);
        else if (name == "duration")
            info->duration = atoi(value.c_str());
        else if (name == "repeat")
            repeat = atoi(value.c_str());
        else if (name == "nullstream")
            streams.push_back(nullptr);
        else if (name == "stream") {
            for (int i = 0; i < repeat; ++i)
                streams.push_back(makeStream(fields));
            repeat = 1;
        }
    }
    info->stream_count = uint32_t(streams.size());
    info->streams = static_cast<online_video_stream **>(calloc(streams.size() + 1, sizeof(online_video_stream *)));
    for (size_t i = 0; i < streams.size(); ++i)
        info->streams[i] = streams[i];
    return counted(info);
}
#endif

#ifndef OMIT_free_online_video_info_20120922
__attribute__((visibility("default"))) void free_online_video_info_20120922(online_video_info *info)
{
    if (!info)
        return;
    if (info->streams) {
        for (uint32_t i = 0; i < info->stream_count; ++i)
            freeStream(info->streams[i]);
        free(info->streams);
    }
    free(info);
}
#endif

#ifndef OMIT_uninstall
__attribute__((visibility("default"))) void uninstall(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_uninstallCalls;
}
#endif

#if TEST_PLUGIN_STRUCT_VERSION > 0
__attribute__((visibility("default"))) int32_t GetStructVersion(void)
{
    return TEST_PLUGIN_STRUCT_VERSION;
}
#endif

// ---- Test controls ----

__attribute__((visibility("default"))) void kwtest_reset(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_gateOpen = false;
    g_initializeResult = 1;
    g_initializeCalls = g_uninstallCalls = g_answers = g_proxyCalls = 0;
    g_lastProxy.clear();
}

__attribute__((visibility("default"))) void kwtest_set_initialize_result(int result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_initializeResult = result;
}

__attribute__((visibility("default"))) void kwtest_release_gate(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_gateOpen = true;
    g_gateChanged.notify_all();
}

// What happened since the last reset: 0 initialize calls, 1 uninstall calls, 2 answers given,
// 3 answers held at the gate now, 4 SetProxy calls.
__attribute__((visibility("default"))) int kwtest_count(int which)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    switch (which) {
    case 0: return g_initializeCalls;
    case 1: return g_uninstallCalls;
    case 2: return g_answers;
    case 3: return g_held;
    case 4: return g_proxyCalls;
    default: return -1;
    }
}

// The last proxy text SetProxy got, copied into the buffer.
__attribute__((visibility("default"))) void kwtest_last_proxy(char *buffer, size_t size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    snprintf(buffer, size, "%s", g_lastProxy.c_str());
}

} // extern "C"
