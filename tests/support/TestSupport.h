#pragma once
// Helpers shared by the test programs.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <QtCore/QList>

#include <chrono>
#include <future>
#include <thread>

#include <sys/types.h>

#include <ostream>

// QString values in GoogleTest's failure messages, quoted, instead of their bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace velmora::test {

// The tests' source folder and the built application folder. They come from the build's
// paths, which only TestSupport.cpp is compiled with: the other test sources are the same in
// every clone, so the compiler cache serves a fresh clone in another folder.
QString testSourceDir();
QString testBundleDir();
// Where the generated fixtures are cached (VELMORA_FIXTURES overrides it at run time).
QString testFixtureDir();
// The frame grab that the test programs which are not widget tests give the shared thumbnail
// queue: none (the item gets the placeholder).
QByteArray noThumbnailGrab(const QString &path, float width, float height, int seconds);
// The isolated home folder of this test process (HOME and the XDG folders point inside it).
QString homeDir();
// A fresh empty folder for the running test, inside the isolated home.
QString makeTempDir();
// Path of a generated fixture; the test fails (ADD_FAILURE) when it does not exist.
QString fixturePath(const QString &relative);
// Writes bytes to a file, creating its folder; returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// The children of a process, from /proc: only those running the named program when a name is
// given (the kernel keeps 15 characters of it), zombies not yet reaped counted unless told not to.
QList<pid_t> childrenOf(pid_t parent, const QByteArray &name = {}, bool countZombies = true);
// Whether the process exists and is not a zombie.
bool processAlive(pid_t pid);
// Kills (SIGKILL) every process below this test process, the deepest first: a test whose Stop
// never reached its child ends the child this way after its guard, so that the run under test
// returns and the test reports the failure instead of hanging.
void killDescendants();

// The update-information address every test process uses (the test main registers it as the
// default, and tests that start the program write it into its settings): a port on 127.0.0.1
// that nothing listens on, so no test reaches the internet. Tests of the update check store
// their own local server's address over it.
inline const QString kTestUpdateInformationURL = QStringLiteral("http://127.0.0.1:1/update.plist");

// A binary property list of `size` bytes whose arrays each hold the next one twice, `levels`
// deep (at most 82, so that 1-byte offsets and references do), ending in a string that pads the
// list to its size: few bytes that stand for 2^levels values, as libplist copies a shared object
// at every reference to it.
QByteArray sharedReferencePropertyList(int levels, int size);
// A binary property list of 1,010,047 bytes whose offset table has 170,000 entries, all but one
// naming the same array of 500,000 one-byte references to the other entry, a `true`: libplist
// would read 85 billion references from it.
QByteArray aliasedOffsetPropertyList();
// The value's lowest `size` bytes, most significant first.
QByteArray bigEndianBytes(quint64 value, int size);
// Binary property lists made of objects given in their encoded form (object 0 at the top), with
// 4-byte offsets and references; and the encoded forms of an array of references and of an
// ASCII string of `length` letters.
QByteArray binaryPropertyList(const QList<QByteArray> &objects);
QByteArray binaryArrayObject(const QList<quint32> &references);
QByteArray binaryStringObject(qint64 length);

// What a process and thread have used, from their own figures: the calling thread's CPU time
// (not the wall clock, so a loaded machine does not count), and a process's resident memory and
// its peak (this process, or a child by its id; -1 when unknown), which resetPeakResidentBytes()
// brings down to the current size (false when the kernel does not allow it).
qint64 threadCpuMicroseconds();
// A sanitizer build spends several times the CPU time of the plain one on the same work: bounds
// on CPU time are multiplied by this (1 in the plain build).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kCpuTimeFactor = 10;
#else
inline constexpr int kCpuTimeFactor = 1;
#endif
qint64 residentBytes(pid_t pid = 0);
qint64 peakResidentBytes(pid_t pid = 0);
bool resetPeakResidentBytes(pid_t pid = 0);

using TestClock = std::chrono::steady_clock;

// Milliseconds since the time point: for hang guards and for bounds made of measured times
// (never a fixed limit under the hang guard). Speed and the product's promises ("Stop within
// 2 s", "quit within 3 s") belong in the benchmarks (bench_engine_stop).
inline qint64 msSince(TestClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TestClock::now() - start).count();
}

// A stopped engine is left to finish its file for as long as it works, which takes minutes on a
// busy machine; the benchmarks measure how long a Stop takes. Tests bound the end of a stopped
// run, engine or child only by this hang guard: longer than a stopped engine that shows no work
// is kept for its processor time alone, so that only a Stop that never ends anything reaches it.
constexpr qint64 kStopHangGuardMs = 6 * 60 * 1000;

// A run on the engines that takes half a minute alone took over four on a machine at load 30 to
// 50. Tests bound a wait for a run's end, or for its first progress, only by this hang guard.
constexpr int kRunHangGuardMs = 6 * 60 * 1000;

// Waits, for the hang guard's time (or a longer one), for a run (a std::future) that was
// stopped to end. A run still going then has the processes below this test killed, so that it
// returns, and the answer is false: the Stop never reached its child.
template <typename Future>
bool endsAfterStop(Future &run, qint64 guardMs = kStopHangGuardMs)
{
    if (run.wait_for(std::chrono::milliseconds(guardMs)) == std::future_status::ready)
        return true;
    killDescendants();
    run.wait();
    return false;
}

// Waits until the predicate holds. The limit only keeps a test that would hang from hanging:
// it is no statement about speed.
template <typename Predicate>
bool waitFor(Predicate predicate, int timeoutMs = 30000)
{
    const auto deadline = TestClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (TestClock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sets an environment variable for one scope and puts the previous value (or its absence) back.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char *name, const QByteArray &value)
        : m_name(name), m_previous(qgetenv(name)), m_hadPrevious(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (m_hadPrevious)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    const char *m_name;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// A folder that refuses new files, also to root: immutable (chattr +i) where the file system
// allows it, else without write permission (which stops any user but root). Writable again when
// destroyed. refuses() is false when neither stops a new file here.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString &path);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;
    // Lifts the refusal now.
    void release();
    QString path() const { return m_path; }
    bool refuses() const;

private:
    QString m_path;
    bool m_immutable = false;
    bool m_readOnly = false;
};

} // namespace velmora::test
