#include "platform/KWMediaInfo.h"

#include "platform/KWPlatformLog.h"

#include <QtCore/QFile>

#include <mutex>

#include <dlfcn.h>
#include <locale.h>
#include <sys/stat.h>

// The library's own header gives the entry points' types and names; it also defines loader
// helpers and function-pointer variables that this file does not use (the library is loaded
// below, once, under a lock).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-variable"
#include <MediaInfoDLL/MediaInfoDLL.h>
#pragma GCC diagnostic pop

namespace {

// Entry points of the 8-bit interface: "MediaInfoA_" + name.
constexpr char kSymbolPrefix[] = "MediaInfo" MEDIAINFO_Ansi "_";
// Count_Get's stream number that asks for the number of streams of a kind.
constexpr size_t kAllStreams = static_cast<size_t>(-1);
// Locales tried, in order, for the library's conversions between paths, tags and its wide text.
constexpr const char *kUtf8Locales[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};

} // namespace

// The entry points, resolved once; never cleared, so a handle's table stays valid.
struct KWMediaInfo::Api {
    MEDIAINFO_New create = nullptr;
    MEDIAINFO_Delete destroy = nullptr;
    MEDIAINFO_Open open = nullptr;
    MEDIAINFO_Close close = nullptr;
    MEDIAINFO_Get get = nullptr;
    MEDIAINFO_Count_Get countGet = nullptr;
    MEDIAINFO_Option option = nullptr;
};

namespace {

using MediaInfoApi = KWMediaInfo::Api;

struct LibraryState {
    std::mutex mutex;
    bool attempted = false;
    void *module = nullptr;
    MediaInfoApi api;
    QString error;
    QByteArray libraryName = KWMediaInfo::kDefaultLibraryName;
};

LibraryState &state()
{
    static LibraryState s;
    return s;
}

template <typename Fn>
bool resolve(void *module, const char *name, Fn &slot)
{
    const QByteArray symbol = QByteArray(kSymbolPrefix) + name;
    slot = reinterpret_cast<Fn>(dlsym(module, symbol.constData()));
    return slot != nullptr;
}

// Loads the library on first use; the API table when it is usable, else null.
const MediaInfoApi *loadedApi()
{
    LibraryState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.attempted)
        return s.module ? &s.api : nullptr;
    s.attempted = true;

    void *module = dlopen(s.libraryName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *reason = dlerror();
        s.error = QStringLiteral("the MediaInfo library %1 could not be loaded (%2)")
                      .arg(QString::fromUtf8(s.libraryName), QString::fromUtf8(reason ? reason : "unknown error"));
        KWPlatformLog(QStringLiteral("Error: %1; media files cannot be probed.").arg(s.error));
        return nullptr;
    }
    MediaInfoApi api;
    const bool complete = resolve(module, "New", api.create) && resolve(module, "Delete", api.destroy)
                       && resolve(module, "Open", api.open) && resolve(module, "Close", api.close)
                       && resolve(module, "Get", api.get) && resolve(module, "Count_Get", api.countGet)
                       && resolve(module, "Option", api.option);
    if (!complete) {
        dlclose(module);
        s.error = QStringLiteral("the MediaInfo library %1 lacks an entry point").arg(QString::fromUtf8(s.libraryName));
        KWPlatformLog(QStringLiteral("Error: %1; media files cannot be probed.").arg(s.error));
        return nullptr;
    }
    s.module = module;
    s.api = api;
    s.error.clear();
    return &s.api;
}

locale_t utf8Locale()
{
    static const locale_t locale = [] {
        for (const char *name : kUtf8Locales)
            if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr)))
                return l;
        KWPlatformLog(QStringLiteral("Warning: no UTF-8 locale is installed; media files with non-ASCII names may not open."));
        return static_cast<locale_t>(nullptr);
    }();
    return locale;
}

// A UTF-8 character locale for the calling thread while the object lives.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale()
    {
        if (locale_t l = utf8Locale())
            m_previous = uselocale(l);
    }
    ~ScopedUtf8Locale()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    ScopedUtf8Locale(const ScopedUtf8Locale &) = delete;
    ScopedUtf8Locale &operator=(const ScopedUtf8Locale &) = delete;

private:
    locale_t m_previous = nullptr;
};

MediaInfo_stream_C streamKind(KWMediaInfoSource::StreamKind kind)
{
    switch (kind) {
    case KWMediaInfoSource::General: return MediaInfo_Stream_General;
    case KWMediaInfoSource::Video: return MediaInfo_Stream_Video;
    case KWMediaInfoSource::Audio: return MediaInfo_Stream_Audio;
    case KWMediaInfoSource::Text: return MediaInfo_Stream_Text;
    }
    return MediaInfo_Stream_General;
}

} // namespace

bool KWIsRegularFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool KWMediaInfo::isLibraryAvailable()
{
    return loadedApi() != nullptr;
}

QString KWMediaInfo::libraryError()
{
    loadedApi();
    LibraryState &s = state();
    std::lock_guard lock(s.mutex);
    return s.error;
}

void KWMediaInfo::reloadLibraryForTesting(const char *libraryName)
{
    LibraryState &s = state();
    std::lock_guard lock(s.mutex);
    // The library stays mapped (unloading it would run its static destructors under handles that
    // may still exist); the next use opens the given name afresh.
    s.module = nullptr;
    s.attempted = false;
    s.error.clear();
    s.libraryName = libraryName ? QByteArray(libraryName) : QByteArray(kDefaultLibraryName);
}

KWMediaInfo::KWMediaInfo()
    : m_api(loadedApi())
{
    if (!m_api)
        return;
    ScopedUtf8Locale locale;
    m_handle = m_api->create();
    if (m_handle)
        m_api->option(m_handle, "Legacy", "1");
}

KWMediaInfo::~KWMediaInfo()
{
    if (!m_handle)
        return;
    ScopedUtf8Locale locale;
    m_api->close(m_handle);
    m_api->destroy(m_handle);
}

size_t KWMediaInfo::open(const QString &path)
{
    if (!m_handle || !KWIsRegularFile(path))
        return 0;
    const QByteArray utf8 = path.toUtf8();
    ScopedUtf8Locale locale;
    return m_api->open(m_handle, utf8.constData());
}

size_t KWMediaInfo::count(StreamKind kind) const
{
    if (!m_handle)
        return 0;
    ScopedUtf8Locale locale;
    return m_api->countGet(m_handle, streamKind(kind), kAllStreams);
}

QString KWMediaInfo::get(StreamKind kind, size_t number, const char *parameter) const
{
    if (!m_handle || !parameter)
        return QString();
    ScopedUtf8Locale locale;
    const char *text = m_api->get(m_handle, streamKind(kind), number, parameter, MediaInfo_Info_Text,
                                        MediaInfo_Info_Name);
    return QString::fromUtf8(text ? text : "");
}
