#include "platform/KWFrameTransport.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

std::string KWFrameSharedMemoryName(uid_t uid, pid_t applicationPid, const std::string &name)
{
    std::string cleaned = name;
    for (char &c : cleaned) {
        if (c == '/')
            c = '_';
    }
    return "/velmora-" + std::to_string(uid) + "-" + std::to_string(applicationPid) + "-" + cleaned;
}

std::string KWFrameSocketFolder(uid_t uid)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/velmora-" + std::to_string(uid);
}

std::string KWFrameSocketPath(uid_t uid, pid_t applicationPid, const std::string &name)
{
    // FNV-1a of the name keeps the path short and free of the name's characters.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "/%d-%016llx", int(applicationPid), static_cast<unsigned long long>(hash));
    return KWFrameSocketFolder(uid) + leaf;
}

bool KWFrameEnsureSocketFolder(uid_t uid)
{
    const std::string folder = KWFrameSocketFolder(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 0777) == 0700;
}

bool KWFrameSizeAcceptable(int width, int height, int bytesPerPixel)
{
    return width > 0 && height > 0 && width <= kKWFrameMaxSide && height <= kKWFrameMaxSide && bytesPerPixel == 2;
}

void KWConvertI420ToPacked422(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
                              uint32_t pixelFormat, uint8_t *out)
{
    const int chromaWidth = (width + 1) / 2;
    const bool cbFirst = pixelFormat == kKWPixelFormat2VUY;
    for (int row = 0; row < height; ++row) {
        const uint8_t *ly = y + size_t(row) * width;
        const uint8_t *lu = u + size_t(row / 2) * chromaWidth;
        const uint8_t *lv = v + size_t(row / 2) * chromaWidth;
        uint8_t *o = out + size_t(row) * width * 2;
        for (int x = 0; x + 1 < width; x += 2) {
            const uint8_t cb = lu[x / 2], cr = lv[x / 2];
            if (cbFirst) {
                o[0] = cb; o[1] = ly[x]; o[2] = cr; o[3] = ly[x + 1];
            } else {
                o[0] = ly[x]; o[1] = cb; o[2] = ly[x + 1]; o[3] = cr;
            }
            o += 4;
        }
        if (width % 2) {   // the last pixel of an odd row: its own luma and the last chroma pair
            const int x = width - 1;
            if (cbFirst) {
                o[0] = lu[x / 2]; o[1] = ly[x];
            } else {
                o[0] = ly[x]; o[1] = lu[x / 2];
            }
        }
    }
}

bool KWFrameFdIsPipe(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

namespace {

// The name inside buffer_name=..., with surrounding double quotes removed.
std::string bufferNameOf(const std::string &value)
{
    const std::string key = "buffer_name=";
    const size_t at = value.find(key);
    if (at == std::string::npos)
        return std::string();
    std::string name = value.substr(at + key.size());
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

} // namespace

KWPlayerArguments KWRewritePlayerArguments(const std::vector<std::string> &given, const std::string &audioOutput)
{
    KWPlayerArguments result;
    result.arguments = {"-noconfig", "all", "-nolirc"};
    // A vector that names no audio output plays through ours too (the online preview's).
    if (std::find(given.begin(), given.end(), "-ao") == given.end()) {
        result.arguments.push_back("-ao");
        result.arguments.push_back(audioOutput);
    }
    long filterSlot = -1;   // index of the merged -vf value in result.arguments
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string &argument = given[i];
        const bool hasValue = i + 1 < given.size();
        if (argument == "-vo" && hasValue && given[i + 1].rfind("corevideo", 0) == 0) {
            result.bufferName = bufferNameOf(given[i + 1]);
            result.framesToPipe = true;
            result.arguments.push_back("-vo");
            result.arguments.push_back("yuv4mpeg:file=/dev/fd/3");
            ++i;
        } else if (argument == "-ao" && hasValue && given[i + 1] == "coreaudio") {
            result.arguments.push_back("-ao");
            result.arguments.push_back(audioOutput);
            ++i;
        } else if (argument == "-vf" && hasValue) {
            if (filterSlot < 0) {
                result.arguments.push_back("-vf");
                result.arguments.push_back(given[i + 1]);
                filterSlot = long(result.arguments.size()) - 1;
            } else if (!given[i + 1].empty()) {
                std::string &merged = result.arguments[size_t(filterSlot)];
                merged += merged.empty() ? given[i + 1] : "," + given[i + 1];
            }
            ++i;
        } else {
            result.arguments.push_back(argument);
        }
    }
    return result;
}
