#include "model/KWLanguageHelpers.h"

#include "model/KWLanguageTables.h"
#include "platform/KWBundle.h"

#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kCodeLengthLimit = 3;
constexpr std::size_t kTwoLetterCodeLength = 2;

const char *const kTraditionalChineseCode = "zh-Hant";
const char *const kTraditionalChineseFont = "fonts/SimSun.ttf";
const char *const kDefaultSubtitleFont = "fonts/Arial.ttf";

// Subtitle files are small; anything larger is not worth reading whole for detection.
constexpr off_t kMaxCharsetProbeBytes = off_t(256) * 1024 * 1024;

// Binary search over rows sorted in byte order. The middle row never leaves the window from
// below, so a window of one row that does not match ends the search.
const char *findLanguage(std::span<const KWLanguageRow> rows, const char *code)
{
    std::size_t low = 0;
    std::size_t high = rows.size();
    while (high > low) {
        const std::size_t middle = low + (high - low) / 2;
        const int order = std::strcmp(code, rows[middle].code);
        if (order == 0)
            return rows[middle].name;
        if (order < 0) {
            high = middle;
        } else {
            if (high - low <= 1)
                return nullptr;
            low = middle;
        }
    }
    return nullptr;
}

// Index of the point that starts the last path component's extension, or -1. A leading point
// (".srt") starts a hidden name, not an extension.
qsizetype extensionDot(const QString &name)
{
    const qsizetype componentStart = name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > componentStart ? dot : -1;
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct DetectorDeleter {
    void operator()(uchardet *detector) const { uchardet_delete(detector); }
};
using Detector = std::unique_ptr<uchardet, DetectorDeleter>;

// Reads up to size bytes; returns the count read, or -1 on a read error.
ssize_t readFully(int fd, char *buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

} // namespace

const char *KWLanguageNameForCode(const char *code)
{
    if (!code)
        return nullptr;
    char key[kCodeLengthLimit + 1] = {};
    const std::size_t length = ::strnlen(code, kCodeLengthLimit);
    std::memcpy(key, code, length);

    if (length == kTwoLetterCodeLength) {
        for (std::size_t i = 0; i < length; ++i) {
            if (key[i] >= 'a' && key[i] <= 'z')
                key[i] = char(key[i] - 'a' + 'A');
        }
        return findLanguage(KWTwoLetterLanguageRows(), key);
    }
    if (length == kCodeLengthLimit)
        return findLanguage(KWThreeLetterLanguageRows(), key);
    return nullptr;
}

QString KWSubtitleFontPathForLanguage(const QString &code)
{
    const bool traditionalChinese =
        code.compare(QLatin1String(kTraditionalChineseCode), Qt::CaseInsensitive) == 0;
    return KWBundleResourcePath(QLatin1String(traditionalChinese ? kTraditionalChineseFont
                                                                 : kDefaultSubtitleFont));
}

QString KWOutputNameWithExtension(const QString &name, const QString &extension, int mode)
{
    if (extension.isNull())
        return name;
    const qsizetype dot = extensionDot(name);
    const QString withExtension = QLatin1Char('.') + extension;
    switch (mode) {
    case KWOutputNameReplaceExtension:
        return (dot < 0 ? name : name.left(dot)) + withExtension;
    case KWOutputNameAppendUnlessPresent: {
        const QString current = dot < 0 ? QString() : name.mid(dot + 1);
        if (dot >= 0 && current.compare(extension, Qt::CaseInsensitive) == 0)
            return name;
        return name + withExtension;
    }
    default:
        return name;
    }
}

QString KWDetectFileCharset(const QString &path)
{
    Detector detector(uchardet_new());
    if (!detector)
        return {};

    // Non-blocking so that a FIFO or device given by mistake never stalls the caller; only
    // regular files are read.
    FileDescriptor file;
    file.fd = ::open(path.toUtf8().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0)
        return {};
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    if (info.st_size <= 0 || info.st_size > kMaxCharsetProbeBytes)
        return {};

    std::vector<char> buffer(std::size_t(info.st_size) + 1, '\0');
    const ssize_t got = readFully(file.fd, buffer.data(), std::size_t(info.st_size));
    if (got <= 0)
        return {};

    if (uchardet_handle_data(detector.get(), buffer.data(), std::size_t(got)) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char *charset = uchardet_get_charset(detector.get());
    const QString name = charset ? QString::fromUtf8(charset).trimmed() : QString();
    uchardet_reset(detector.get());
    return name.isEmpty() ? QString() : name;
}
