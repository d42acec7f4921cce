#include "platform/KWFrameTransport.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include <csignal>

#include <dirent.h>
#include <sys/mman.h>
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

namespace {

// FNV-1a: short names free of the hashed text's characters.
uint64_t fnv1a(const std::string &text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The longest leaf a socket path adds to its folder: "/" + a process id + "-" + 16 hex digits.
constexpr size_t kLongestSocketLeaf = 1 + 10 + 1 + 16;
// sun_path holds 108 bytes with the terminating NUL.
constexpr size_t kLongestSocketPath = 107;

} // namespace

std::string KWFrameSocketFolder(uid_t uid)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/velmora-" + std::to_string(uid);
    if (folder.size() + kLongestSocketLeaf <= kLongestSocketPath)
        return folder;
    // A socket path under a long $TMPDIR would not fit a socket address: the folder goes to /tmp,
    // named after that $TMPDIR, so that programs with different temporary folders still keep
    // their sockets apart.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(base)));
    return "/tmp/velmora-" + std::to_string(uid) + "-" + hash;
}

std::string KWFrameSocketPath(uid_t uid, pid_t applicationPid, const std::string &name)
{
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "/%d-%016llx", int(applicationPid), static_cast<unsigned long long>(fnv1a(name)));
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

namespace {

// The process id that starts text ("1234-..."), when it names a process that no longer exists.
bool namesDeadProcess(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const long long pid = std::strtoll(text, &end, 10);
    if (end == text || *end != '-' || errno != 0 || pid <= 0 || pid > INT32_MAX)
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Names in a folder (not "." or "..").
std::vector<std::string> folderNames(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

} // namespace

int KWFrameRemoveLeftovers(uid_t uid)
{
    int removed = 0;
    const std::string prefix = "velmora-" + std::to_string(uid) + "-";
    for (const std::string &name : folderNames("/dev/shm")) {
        if (name.compare(0, prefix.size(), prefix) == 0 && namesDeadProcess(name.c_str() + prefix.size())
            && ::shm_unlink(("/" + name).c_str()) == 0)
            ++removed;
    }
    // Only a folder that is ours: a foreign one is never cleaned (and never used).
    const std::string folder = KWFrameSocketFolder(uid);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid) {
        for (const std::string &name : folderNames(folder)) {
            const std::string path = folder + "/" + name;
            if (namesDeadProcess(name.c_str()) && ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)
                && ::unlink(path.c_str()) == 0)
                ++removed;
        }
    }
    return removed;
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
namespace {

// A decimal number at p, or nothing when it is absent or outside 0..INT_MAX.
bool parseHeaderInt(const char *p, long long &value, const char **end)
{
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    char *stop = nullptr;
    value = std::strtoll(p, &stop, 10);
    if (end)
        *end = stop;
    return errno == 0 && value >= 0 && value <= INT32_MAX;
}

} // namespace

int KWY4MHeaderNumber(const std::string &header, char letter)
{
    size_t at = 0;
    while ((at = header.find(' ', at)) != std::string::npos) {
        ++at;
        if (at < header.size() && header[at] == letter) {
            long long value = 0;
            return parseHeaderInt(header.c_str() + at + 1, value, nullptr) ? int(value) : 0;
        }
    }
    return 0;
}

int KWY4MHeaderAspect(const std::string &header, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    double pixelAspect = 1.0;
    const size_t at = header.find(" A");
    if (at != std::string::npos) {
        long long n = 0, d = 0;
        const char *colon = nullptr;
        if (parseHeaderInt(header.c_str() + at + 2, n, &colon) && *colon == ':'
            && parseHeaderInt(colon + 1, d, nullptr) && n > 0 && d > 0)
            pixelAspect = double(n) / double(d);
    }
    const double aspect = double(width) * pixelAspect / double(height) * 100.0 + 0.5;
    return int(std::clamp(aspect, 1.0, double(kKWFrameMaxSide) * 100.0));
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
    // A preview shows only the subtitle its client asks for ("-sid", "-sub" after these): no
    // subtitle file or font found beside the source, no subtitle track the file marks as default.
    result.arguments = {"-noconfig", "all", "-nolirc", "-noautosub", "-noembeddedfonts", "-nosub"};
    // A vector that names no audio output plays through ours too (the online preview's).
    if (std::find(given.begin(), given.end(), "-ao") == given.end()) {
        result.arguments.push_back("-ao");
        result.arguments.push_back(audioOutput);
    }
    long filterSlot = -1;   // index of the merged -vf value in result.arguments
    // mplayer's dvdnav:// source with a start position ("-ss") shows the first frames and then
    // no more while the audio runs on, and one that loops (the editor's) follows the disc's
    // navigation into the next title; the plain title reader seeks and loops as asked.
    const bool seeks = std::find(given.begin(), given.end(), "-ss") != given.end()
        || std::find(given.begin(), given.end(), "-loop") != given.end();
    static const std::string kNavigated = "dvdnav://";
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
        } else if (seeks && argument.rfind(kNavigated, 0) == 0) {
            result.arguments.push_back("dvd://" + argument.substr(kNavigated.size()));
        } else {
            result.arguments.push_back(argument);
        }
    }
    return result;
}
