// The ISO backup program: copies a whole DVD into an ISO image.
//
//   DADOVIRURavaro SOURCE OUTPUT iso
//
// SOURCE is an optical drive's block device or a disc image (copied sector by sector), or a
// folder that holds VIDEO_TS, or the VIDEO_TS folder itself (made into a DVD-Video image by
// genisoimage -dvd-video). Progress goes to standard output as "<P% R T>" lines: percent done,
// 2048-byte sectors read, sectors in all; the last line of a successful run is "<100% T T>".
// Messages go to standard error.
//
// Exit status 0 only when the image was written completely. On SIGTERM, SIGINT or SIGHUP the
// copy stops, genisoimage (when running) is ended, the partial image is removed, and the program
// ends by the same signal. genisoimage also dies with this program if it is killed outright.
//
// VELMORA_GENISOIMAGE names the genisoimage program to run (default: "genisoimage" on PATH).

#include "convertAndProfile/encoder/KWDVDBackupOutput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kExitSucceeded = 0;
constexpr int kExitUsage = 2;
constexpr int kExitSource = 3;    // the source cannot be read
constexpr int kExitOutput = 4;    // the image cannot be written
constexpr int kExitImager = 5;    // genisoimage failed

constexpr int64_t kSectorSize = 2048;
constexpr int64_t kSectorsPerChunk = 256;   // 512 KiB per read
constexpr size_t kVolumeIdLength = 32;      // ISO 9660 volume identifier
constexpr const char *kDefaultVolumeId = "DVD_VIDEO";
constexpr const char *kVideoTS = "VIDEO_TS";
constexpr const char *kAudioTS = "AUDIO_TS";
constexpr const char *kImagerVariable = "VELMORA_GENISOIMAGE";
constexpr const char *kImagerProgram = "genisoimage";
constexpr int kPollMs = 200;
constexpr int kExitPollMs = 10;
constexpr auto kKillAfterStop = std::chrono::milliseconds(1000);   // then a stopped genisoimage gets SIGKILL

volatile sig_atomic_t g_stopSignal = 0;
volatile pid_t g_child = 0;

void onStopSignal(int signal)
{
    g_stopSignal = signal;
    const pid_t child = g_child;
    if (child > 0)
        ::kill(child, SIGTERM);
}

void installStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: a blocking read or poll returns at once
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// Ends this program by the stop signal that arrived, as if it had not been caught.
[[noreturn]] void endByStopSignal()
{
    const int signal = g_stopSignal;
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

void message(const char *format, const std::string &a = std::string(), const std::string &b = std::string())
{
    std::fprintf(stderr, format, a.c_str(), b.c_str());
    std::fputc('\n', stderr);
}

std::string errorText()
{
    return std::strerror(errno);
}

void report(int64_t readSectors, int64_t totalSectors)
{
    const std::string line = KWFormatISOBackupLine(KWISOBackupPercent(readSectors, totalSectors), readSectors, totalSectors);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

bool isDirectory(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string lastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentFolder(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper((unsigned char)x) == std::toupper((unsigned char)y);
           });
}

// An ISO 9660 volume identifier from a folder name: upper-case letters, digits and "_".
std::string volumeIdFor(const std::string &name)
{
    std::string id;
    for (const char c : name) {
        if (id.size() == kVolumeIdLength)
            break;
        const unsigned char u = (unsigned char)c;
        id += (std::isalnum(u) && u < 0x80) ? char(std::toupper(u)) : '_';
    }
    return id.find_first_not_of('_') == std::string::npos ? kDefaultVolumeId : id;
}

// The output file, removed again unless the run succeeds.
class OutputFile {
public:
    explicit OutputFile(std::string path) : m_path(std::move(path)) {}
    ~OutputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_created && !m_kept)
            ::unlink(m_path.c_str());
    }
    bool create()
    {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        m_created = m_fd >= 0;
        return m_created;
    }
    // For a file that another program writes: only remembered for removal.
    void adopt() { m_created = true; }
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void keep() { m_kept = true; }
    int fd() const { return m_fd; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_created = false;
    bool m_kept = false;
};

bool allZero(const char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (data[i])
            return false;
    }
    return true;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR && !g_stopSignal)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads exactly size bytes at offset; false on a read error or a short source.
bool readAll(int fd, char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR && !g_stopSignal)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// ---- A device or an image: sector copy ----

int copySectors(const std::string &source, const std::string &output)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        message("cannot open %s: %s", source, errorText());
        return kExitSource;
    }
    struct stat info;
    int64_t size = 0;
    if (::fstat(in, &info) == 0 && S_ISBLK(info.st_mode)) {
        uint64_t deviceSize = 0;
        if (::ioctl(in, BLKGETSIZE64, &deviceSize) == 0)
            size = int64_t(deviceSize);
    } else {
        size = info.st_size;
    }
    if (size <= 0) {
        message("%s is empty or its size cannot be read", source);
        ::close(in);
        return kExitSource;
    }

    OutputFile out(output);
    if (!out.create()) {
        message("cannot create %s: %s", output, errorText());
        ::close(in);
        return kExitOutput;
    }
    const int64_t totalSectors = (size + kSectorSize - 1) / kSectorSize;
    std::vector<char> buffer(size_t(kSectorsPerChunk * kSectorSize));
    int64_t done = 0;
    int32_t lastPercent = -1;
    int result = kExitSucceeded;
    while (done < size && !g_stopSignal) {
        const size_t chunk = size_t(std::min<int64_t>(int64_t(buffer.size()), size - done));
        if (!readAll(in, buffer.data(), chunk, off_t(done))) {
            if (g_stopSignal)
                break;
            message("read error in %s at sector %s", source, std::to_string(done / kSectorSize) + ": " + errorText());
            result = kExitSource;
            break;
        }
        // Zero runs become holes: the image keeps its size without taking the space.
        const bool written = allZero(buffer.data(), chunk)
            ? ::lseek(out.fd(), off_t(chunk), SEEK_CUR) >= 0
            : writeAll(out.fd(), buffer.data(), chunk);
        if (!written) {
            if (g_stopSignal)
                break;
            message("write error in %s: %s", output, errorText());
            result = kExitOutput;
            break;
        }
        done += int64_t(chunk);
        const int64_t readSectors = (done + kSectorSize - 1) / kSectorSize;
        const int32_t percent = KWISOBackupPercent(readSectors, totalSectors);
        if (percent != lastPercent || done == size) {
            lastPercent = percent;
            report(readSectors, totalSectors);
        }
    }
    ::close(in);
    if (g_stopSignal)
        return kExitSucceeded;   // the caller ends by the signal; the output goes with `out`
    if (result == kExitSucceeded && (::ftruncate(out.fd(), off_t(size)) != 0 || !out.close())) {
        message("cannot finish %s: %s", output, errorText());
        result = kExitOutput;
    }
    if (result == kExitSucceeded)
        out.keep();
    return result;
}

// ---- A VIDEO_TS folder: genisoimage ----

// A folder to hand to genisoimage as the image's root: the source itself when it holds
// VIDEO_TS, else a temporary folder with VIDEO_TS linked to the source (genisoimage follows the
// link with -f) and an empty AUDIO_TS, as DVD players expect.
class ImageRoot {
public:
    ~ImageRoot()
    {
        if (m_temporary.empty())
            return;
        ::unlink((m_temporary + "/" + kVideoTS).c_str());
        ::rmdir((m_temporary + "/" + kAudioTS).c_str());
        ::rmdir(m_temporary.c_str());
    }
    bool prepare(const std::string &source)
    {
        if (isDirectory(source + "/" + kVideoTS)) {
            m_root = source;
            m_volumeName = lastComponent(source);
            return true;
        }
        if (!equalsIgnoringCase(lastComponent(source), kVideoTS))
            return false;
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-dvdiso-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return false;
        m_temporary = pattern;
        char *absolute = ::realpath(source.c_str(), nullptr);
        const bool linked = absolute && ::symlink(absolute, (m_temporary + "/" + kVideoTS).c_str()) == 0;
        std::free(absolute);
        if (!linked || ::mkdir((m_temporary + "/" + kAudioTS).c_str(), 0700) != 0)
            return false;
        m_root = m_temporary;
        m_followLinks = true;
        m_volumeName = lastComponent(parentFolder(source));
        return true;
    }
    std::vector<std::string> options() const
    {
        std::vector<std::string> list{"-input-charset", "utf-8", "-dvd-video", "-V", volumeIdFor(m_volumeName)};
        if (m_followLinks)
            list.push_back("-f");
        return list;
    }
    const std::string &path() const { return m_root; }

private:
    std::string m_root;
    std::string m_temporary;
    std::string m_volumeName;
    bool m_followLinks = false;
};

struct ChildRun {
    int status = 0;
    bool started = false;
};

// Runs genisoimage with its standard output and standard error each delivered, line by line,
// to a handler; the child dies with us (PR_SET_PDEATHSIG) and is ended by a stop signal.
template <typename OnStdout, typename OnStderr>
ChildRun runImager(const std::vector<std::string> &arguments, OnStdout onStdout, OnStderr onStderr)
{
    ChildRun run;
    const char *chosen = std::getenv(kImagerVariable);
    const std::string program = chosen && *chosen ? chosen : kImagerProgram;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return run;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            std::_Exit(127);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        std::_Exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    if (pid < 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return run;
    }
    g_child = pid;
    if (g_stopSignal)   // a stop that came while starting
        ::kill(pid, SIGTERM);
    run.started = true;

    struct Stream {
        int fd;
        std::string pending;
        bool isStdout;
    } streams[2] = {{outPipe[0], {}, true}, {errPipe[0], {}, false}};
    auto deliver = [&](Stream &stream, bool flush) {
        size_t start = 0;
        for (size_t i = 0; i < stream.pending.size(); ++i) {
            if (stream.pending[i] != '\n' && stream.pending[i] != '\r')
                continue;
            const std::string line = stream.pending.substr(start, i - start);
            stream.isStdout ? onStdout(line) : onStderr(line);
            start = i + 1;
        }
        stream.pending.erase(0, start);
        if (flush && !stream.pending.empty()) {
            stream.isStdout ? onStdout(stream.pending) : onStderr(stream.pending);
            stream.pending.clear();
        }
    };
    char buffer[4096];
    // Reads what the stream has; at its end (or, with drain, when nothing more is there) the
    // last unterminated line is delivered and the stream closed.
    auto readFrom = [&](Stream &stream, bool drain) {
        for (;;) {
            const ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
            if (n > 0) {
                stream.pending.append(buffer, size_t(n));
                deliver(stream, false);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN && !drain)
                return;
            deliver(stream, true);
            ::close(stream.fd);
            stream.fd = -1;
            return;
        }
    };
    std::chrono::steady_clock::time_point stopSeen;
    bool killed = false;
    for (;;) {
        if (g_stopSignal && !killed) {
            const auto now = std::chrono::steady_clock::now();
            if (stopSeen == std::chrono::steady_clock::time_point()) {
                stopSeen = now;
            } else if (now - stopSeen >= kKillAfterStop) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
        }
        struct pollfd fds[2];
        nfds_t count = 0;
        Stream *owners[2];
        for (Stream &stream : streams) {
            if (stream.fd < 0)
                continue;
            fds[count] = {stream.fd, POLLIN, 0};
            owners[count++] = &stream;
        }
        // With both streams at their end this only waits a moment for the exit.
        const int ready = ::poll(fds, count, count ? kPollMs : kExitPollMs);
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents)
                readFrom(*owners[i], false);
        }
        // Once genisoimage has ended, what it wrote is in the pipes: take it and stop reading,
        // even when a process it started still holds a pipe open.
        const pid_t reaped = ::waitpid(pid, &run.status, WNOHANG);
        if (reaped == pid) {
            for (Stream &stream : streams) {
                if (stream.fd >= 0)
                    readFrom(stream, true);
            }
            g_child = 0;
            return run;
        }
    }
}

bool imagerSucceeded(const ChildRun &run)
{
    return run.started && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

int imageFolder(const std::string &source, const std::string &output)
{
    ImageRoot root;
    if (!root.prepare(source)) {
        message("%s is neither a VIDEO_TS folder nor a folder that holds one", source);
        return kExitSource;
    }

    // The image's size first, for the sector counts of the progress lines.
    std::vector<std::string> sizeArguments{"-print-size", "-quiet"};
    for (const std::string &option : root.options())
        sizeArguments.push_back(option);
    sizeArguments.push_back(root.path());
    int64_t totalSectors = 0;
    const ChildRun sizing = runImager(
        sizeArguments,
        [&](const std::string &line) {
            int64_t value = 0;
            const char *text = line.c_str();
            char *end = nullptr;
            value = std::strtoll(text, &end, 10);
            if (end != text && value > 0)
                totalSectors = value;
        },
        [](const std::string &line) { message("%s", line); });
    if (g_stopSignal)
        return kExitSucceeded;
    if (!imagerSucceeded(sizing) || totalSectors <= 0) {
        message("%s could not measure the image of %s", kImagerProgram, source);
        return kExitImager;
    }

    OutputFile out(output);
    struct stat existing;
    if (::lstat(output.c_str(), &existing) == 0) {
        message("%s already exists", output);
        return kExitOutput;
    }
    std::vector<std::string> arguments = root.options();
    arguments.insert(arguments.end(), {"-o", output, root.path()});
    out.adopt();
    int64_t writtenSectors = 0;
    const ChildRun imaging = runImager(
        arguments, [](const std::string &) {},
        [&](const std::string &line) {
            double percent = 0;
            int64_t extents = 0;
            if (KWParseGenisoimageProgressLine(line, &percent)) {
                const int64_t readSectors = std::min<int64_t>(int64_t(percent / 100.0 * double(totalSectors)), totalSectors);
                report(readSectors, totalSectors);
            } else if (KWParseGenisoimageExtentsLine(line, &extents)) {
                writtenSectors = extents;
            } else if (!line.empty()) {
                message("%s", line);
            }
        });
    if (g_stopSignal)
        return kExitSucceeded;
    struct stat written;
    if (!imagerSucceeded(imaging) || ::stat(output.c_str(), &written) != 0 || written.st_size <= 0) {
        message("%s failed to write %s", kImagerProgram, output);
        return kExitImager;
    }
    const int64_t sectors = writtenSectors > 0 ? writtenSectors : written.st_size / kSectorSize;
    report(sectors, sectors);
    out.keep();
    return kExitSucceeded;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || std::strcmp(argv[3], "iso") != 0) {
        std::fprintf(stderr, "usage: %s SOURCE OUTPUT iso\n", argc > 0 ? argv[0] : "DADOVIRURavaro");
        return kExitUsage;
    }
    installStopHandlers();
    const std::string source = argv[1];
    const std::string output = argv[2];

    struct stat info;
    if (::stat(source.c_str(), &info) != 0) {
        message("cannot read %s: %s", source, errorText());
        return kExitSource;
    }
    struct stat target;
    if (::stat(output.c_str(), &target) == 0 && target.st_dev == info.st_dev && target.st_ino == info.st_ino) {
        message("the output %s is the source itself", output);
        return kExitOutput;
    }

    int result = kExitSource;
    if (S_ISDIR(info.st_mode))
        result = imageFolder(source, output);
    else if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))
        result = copySectors(source, output);
    else
        message("%s is not a disc, a disc image or a VIDEO_TS folder", source);

    if (g_stopSignal)
        endByStopSignal();
    return result;
}
