#include "model/KWLanguageHelpers.h"

#include "model/KWLanguageTables.h"
#include "platform/KWBundle.h"

#include <QtCore/QLocale>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kCodeLengthLimit = 3;
constexpr std::size_t kTwoLetterCodeLength = 2;
constexpr char kUndeterminedLanguage[] = "und";

const char *const kTraditionalChineseCode = "zh-Hant";
const char *const kTraditionalChineseFont = "fonts/SimSun.ttf";
const char *const kDefaultSubtitleFont = "fonts/Arial.ttf";

// Subtitle files are small; anything larger is not worth reading whole for detection.
constexpr off_t kMaxCharsetProbeBytes = off_t(256) * 1024 * 1024;

// The name uchardet gives UTF-8 text; KWDetectFileCharset answers with it too.
const char *const kUTF8CharsetName = "UTF-8";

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

// YES when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut at the end) and at least one of them is not ASCII. Such a text is
// UTF-8: in a legacy code page, accented letters almost never line up into valid sequences,
// while the statistical detector, given only a few of them among plain ASCII, often names a
// single-byte code page.
bool isNonASCIIUTF8(const unsigned char *bytes, std::size_t size)
{
    bool nonASCII = false;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        nonASCII = true;
        std::size_t continuation = 0;
        unsigned char low = 0x80;    // range of the first continuation byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0)
                low = 0xA0;          // overlong below U+0800
            else if (lead == 0xED)
                high = 0x9F;         // UTF-16 surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0)
                low = 0x90;          // overlong below U+10000
            else if (lead == 0xF4)
                high = 0x8F;         // past U+10FFFF
        } else {
            return false;            // a continuation byte, C0, C1 or F5..FF as lead
        }
        if (size - i <= continuation)
            return false;
        for (std::size_t k = 1; k <= continuation; ++k) {
            const unsigned char byte = bytes[i + k];
            if (k == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF))
                return false;
        }
        i += continuation + 1;
    }
    return nonASCII;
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

QString KWThreeLetterLanguageCode(const QString &code)
{
    const QString language = code.section(QLatin1Char('-'), 0, 0).trimmed().toLower();
    const auto letters = [](const QString &text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); });
    };
    if (!letters(language))
        return QString();
    if (language.size() == int(kCodeLengthLimit))
        return language == QLatin1String(kUndeterminedLanguage) ? QString() : language;
    if (language.size() != int(kTwoLetterCodeLength))
        return QString();
    const QLocale::Language found = QLocale::codeToLanguage(language, QLocale::ISO639Part1);
    if (found == QLocale::AnyLanguage || found == QLocale::C)
        return QString();
    const QString three = QLocale::languageToCode(found, QLocale::ISO639Part2B);
    return three.isEmpty() ? QString() : three;
}

QString KWContainerLanguageCode(const QString &code, const QString &container)
{
    const QString three = KWThreeLetterLanguageCode(code);
    if (three.isNull() || container.compare(QLatin1String("mov"), Qt::CaseInsensitive) != 0)
        return three;
    // The three-letter codes ffmpeg's mov muxer keeps: each code of the ISO 639-2 table, and the
    // old "sve" and "iri", written with "-f mov" and read back with ffprobe. Those two are no ISO
    // code and stand for the one beside them (Swedish "swe" and Irish "gle" are dropped).
    static const std::pair<const char *, const char *> kMovieCodes[] = {
        {"alb", nullptr}, {"amh", nullptr}, {"ara", nullptr}, {"arm", nullptr}, {"asm", nullptr},
        {"aym", nullptr}, {"aze", nullptr}, {"baq", nullptr}, {"bel", nullptr}, {"ben", nullptr},
        {"bul", nullptr}, {"bur", nullptr}, {"cat", nullptr}, {"ces", nullptr}, {"chi", nullptr},
        {"dan", nullptr}, {"dut", nullptr}, {"dzo", nullptr}, {"eng", nullptr}, {"epo", nullptr},
        {"est", nullptr}, {"fin", nullptr}, {"fra", nullptr}, {"geo", nullptr}, {"ger", nullptr},
        {"gre", nullptr}, {"grn", nullptr}, {"guj", nullptr}, {"heb", nullptr}, {"hin", nullptr},
        {"hun", nullptr}, {"ice", nullptr}, {"ind", nullptr}, {"iri", "gle"},   {"ita", nullptr},
        {"jav", nullptr}, {"jpn", nullptr}, {"kan", nullptr}, {"kas", nullptr}, {"kaz", nullptr},
        {"khm", nullptr}, {"kin", nullptr}, {"kir", nullptr}, {"kor", nullptr}, {"kur", nullptr},
        {"lao", nullptr}, {"lat", nullptr}, {"lav", nullptr}, {"lit", nullptr}, {"mac", nullptr},
        {"mal", nullptr}, {"mar", nullptr}, {"may", nullptr}, {"mlg", nullptr}, {"mlt", nullptr},
        {"mol", nullptr}, {"mon", nullptr}, {"nep", nullptr}, {"nor", nullptr}, {"nya", nullptr},
        {"ori", nullptr}, {"orm", nullptr}, {"per", nullptr}, {"pol", nullptr}, {"por", nullptr},
        {"pus", nullptr}, {"que", nullptr}, {"ron", nullptr}, {"run", nullptr}, {"rus", nullptr},
        {"san", nullptr}, {"sin", nullptr}, {"slk", nullptr}, {"slv", nullptr}, {"smi", nullptr},
        {"snd", nullptr}, {"som", nullptr}, {"spa", nullptr}, {"sve", "swe"},   {"swa", nullptr},
        {"tam", nullptr}, {"tat", nullptr}, {"tel", nullptr}, {"tgk", nullptr}, {"tgl", nullptr},
        {"tha", nullptr}, {"tib", nullptr}, {"tir", nullptr}, {"tuk", nullptr}, {"tur", nullptr},
        {"uig", nullptr}, {"ukr", nullptr}, {"urd", nullptr}, {"uzb", nullptr}, {"vie", nullptr},
        {"wel", nullptr}, {"yid", nullptr},
    };
    const QByteArray wanted = three.toLatin1();
    // The bibliographic and terminology forms of a language ("fre", "fra") share its name.
    const char *name = KWLanguageNameForCode(wanted.constData());
    for (const auto &[movie, iso] : kMovieCodes) {
        const char *standard = iso ? iso : movie;
        if (wanted == standard)
            return QString::fromLatin1(movie);
        const char *standardName = KWLanguageNameForCode(standard);
        if (name && standardName && std::strcmp(name, standardName) == 0)
            return QString::fromLatin1(movie);
    }
    return three;
}

QString KWAudioTrackLanguageOfPreference(const QString &stored)
{
    // Stored settings hold these names, so they stay as they are and are read here.
    static const std::pair<QLatin1String, QLatin1String> kNativeNames[] = {
        {QLatin1String("Deutsch"), QLatin1String("German")},     {QLatin1String("Espanol"), QLatin1String("Spanish")},
        {QLatin1String("Francais"), QLatin1String("French")},    {QLatin1String("Italiano"), QLatin1String("Italian")},
        {QLatin1String("Portugues"), QLatin1String("Portuguese")},
    };
    for (const auto &[native, english] : kNativeNames) {
        if (stored.compare(native, Qt::CaseInsensitive) == 0)
            return english;
    }
    return stored;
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

    // Valid UTF-8 with a non-ASCII byte (a byte-order mark counts) is UTF-8 before any guess;
    // pure ASCII goes to the detector, which names it "ASCII".
    if (isNonASCIIUTF8(reinterpret_cast<const unsigned char *>(buffer.data()), std::size_t(got)))
        return QString::fromLatin1(kUTF8CharsetName);

    if (uchardet_handle_data(detector.get(), buffer.data(), std::size_t(got)) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char *charset = uchardet_get_charset(detector.get());
    const QString name = charset ? QString::fromUtf8(charset).trimmed() : QString();
    uchardet_reset(detector.get());
    return name.isEmpty() ? QString() : name;
}
