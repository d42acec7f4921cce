/*
 * Finds, feeds and steers the plugin libraries built for the tests. A page address carries the
 * path of a fixture file, and KWTestPluginControl loads the same library by path to call its
 * kwtest_ functions, each looked up by name when needed. Loading an already loaded library yields
 * the same instance, so the control shares its state with other users of that file in the process.
 */
#include "support/KWTestOnlineVideo.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QUrl>

#include <dlfcn.h>

#include <atomic>

namespace velmora::test {

QString testPluginPath(const QString &variant)
{
    // "full" maps to testonlinevideo.so, any other variant such as "x" to testonlinevideo_x.so.
    const QString name = variant == QLatin1String("full") ? QStringLiteral("testonlinevideo")
                                                          : QStringLiteral("testonlinevideo_") + variant;
    return QStringLiteral(VELMORA_TEST_PLUGIN_DIR "/") + name + QStringLiteral(".so");
}

QString testPluginPage(const QString &fixtureText)
{
    // The counter keeps the names apart, also across threads. The path is percent-encoded to
    // survive as one query value: "/tmp/page-1.txt" becomes "%2Ftmp%2Fpage-1.txt".
    static std::atomic<int> serial{0};
    const QString path = writeFile(makeTempDir() + QStringLiteral("/page-%1.txt").arg(++serial), fixtureText.toUtf8());
    return QStringLiteral("https://www.youtube.com/watch?fixture=")
        + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

KWTestPluginControl::KWTestPluginControl(const QString &variant) : m_path(testPluginPath(variant))
{
    m_handle = dlopen(m_path.toLocal8Bit().constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!m_handle) {
        ADD_FAILURE() << "cannot load " << m_path.toStdString() << ": " << dlerror();
        return;
    }
    // Clears what an earlier test may have left, as the library can outlive one control object.
    if (auto reset = reinterpret_cast<void (*)()>(dlsym(m_handle, "kwtest_reset")))
        reset();
}

KWTestPluginControl::~KWTestPluginControl()
{
    if (m_handle) {
        // Nothing may stay held at the gate once the test ends.
        releaseGate();
        dlclose(m_handle);
    }
}

void KWTestPluginControl::setInitializeResult(bool ready)
{
    if (auto set = reinterpret_cast<void (*)(int)>(dlsym(m_handle, "kwtest_set_initialize_result")))
        set(ready ? 1 : 0);
}

void KWTestPluginControl::releaseGate()
{
    if (auto release = reinterpret_cast<void (*)()>(dlsym(m_handle, "kwtest_release_gate")))
        release();
}

// Gives -1 when the library did not load or lacks the function, which keeps that case apart from a
// true count of 0.
int KWTestPluginControl::count(int which) const
{
    auto get = m_handle ? reinterpret_cast<int (*)(int)>(dlsym(m_handle, "kwtest_count")) : nullptr;
    return get ? get(which) : -1;
}

int KWTestPluginControl::initializeCalls() const { return count(0); }
int KWTestPluginControl::uninstallCalls() const { return count(1); }
int KWTestPluginControl::answers() const { return count(2); }
int KWTestPluginControl::heldCount() const { return count(3); }
int KWTestPluginControl::proxyCalls() const { return count(4); }

QString KWTestPluginControl::lastProxy() const
{
    // Zeroed first, so the result is an empty string when there is no function to fill it.
    char buffer[512] = {};
    if (auto get = m_handle ? reinterpret_cast<void (*)(char *, size_t)>(dlsym(m_handle, "kwtest_last_proxy")) : nullptr)
        get(buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

} // namespace velmora::test
