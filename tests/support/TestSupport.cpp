/*
 * Helpers that tests in a process share: folders and files to work in, hand-built binary property
 * lists, readings from /proc, and a folder that refuses writes. The paths hang on the environment
 * the test main sets up before the tests run, with work folders placed under its private HOME and
 * fixtures found through VELMORA_FIXTURES. The property list builders assemble raw bytes through a
 * common big-endian writer, so that sizes and object references can be chosen freely. Process
 * helpers build on one parser of the /proc stat line, from listing children to killing a whole
 * tree. Problems with fixtures and files are reported as non-fatal test failures, so the calling
 * test carries on.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <atomic>
#include <ctime>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {

// The three folders are fixed when the tests are compiled. The test main exports the bundle and
// fixture folders only as defaults, so a value already in the environment wins there.
QString testSourceDir()
{
    return QStringLiteral(VELMORA_TEST_SOURCE_DIR);
}

QString testBundleDir()
{
    return QStringLiteral(VELMORA_TEST_BUNDLE_DIR);
}

QString testFixtureDir()
{
    return QStringLiteral(VELMORA_TEST_FIXTURE_DIR);
}

// Ignores its arguments and starts no process; the empty result stands for a grab that gave no
// picture.
QByteArray noThumbnailGrab(const QString &, float, float, int)
{
    return QByteArray();
}

QString homeDir()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")));
}

// The counter is shared by the whole process, so two calls within one test get different folders:
// a test named "Row/3" may get "work/Row_3-1" and then "work/Row_3-2". The slash is replaced
// because it would otherwise add a folder level. Outside a running test the name is "test".
QString makeTempDir()
{
    static std::atomic<int> counter{0};
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = info ? QString::fromUtf8(info->name()) : QStringLiteral("test");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = homeDir() + QStringLiteral("/work/%1-%2").arg(name).arg(++counter);
    QDir().mkpath(path);
    return path;
}

QString fixturePath(const QString &relative)
{
    const QString path = QString::fromLocal8Bit(qgetenv("VELMORA_FIXTURES")) + QLatin1Char('/') + relative;
    if (!QFileInfo::exists(path))
        ADD_FAILURE() << "missing fixture " << path.toStdString();
    return path;
}

// Creates missing parent folders and replaces an existing file. The path comes back even when the
// open failed, so callers can use it inline.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(bytes);
    return path;
}

// Fills from the last byte backwards, taking the lowest eight bits each time: 0x1234 in 4 bytes
// gives 00 00 12 34. Higher bits that do not fit the size are dropped.
QByteArray bigEndianBytes(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

namespace {

// An object's marker with its length: in the marker up to 14, else in an integer after it.
QByteArray objectHeader(int type, quint64 length)
{
    if (length < 15)
        return QByteArray(1, char((type << 4) | int(length)));
    // Finds the smallest of 1, 2, 4 or 8 bytes that holds the length. For 300, one byte is too
    // small and two are enough, so power is 1 and the header ends in 11 01 2C. Testing power first
    // keeps the shift below 64 bits.
    int power = 0;
    while (power < 3 && length >> (8 << power) != 0)
        ++power;
    return QByteArray(1, char((type << 4) | 0xF)) + char(0x10 | power) + bigEndianBytes(length, 1 << power);
}

} // namespace

// References are positions in the list given to binaryPropertyList, written in 4 bytes to match
// the reference size in its trailer. They are not checked, so a list can refer to itself or to an
// object that does not exist.
QByteArray binaryArrayObject(const QList<quint32> &references)
{
    QByteArray object = objectHeader(0xA, quint64(references.size()));
    for (const quint32 reference : references)
        object += bigEndianBytes(reference, 4);
    return object;
}

QByteArray binaryStringObject(qint64 length)
{
    return objectHeader(0x5, quint64(length)) + QByteArray(length, 'x');
}

QByteArray binaryPropertyList(const QList<QByteArray> &objects)
{
    QByteArray list("bplist00");
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        // The offset is taken before the object is appended, so it points at the object's marker
        // and already counts the 8-byte file header.
        offsets += bigEndianBytes(quint64(list.size()), 4);
        list += object;
    }
    const qsizetype table = list.size();
    list += offsets;
    // Trailer: 4-byte offsets and references, the object count, top object 0, the table's offset.
    list += QByteArray(6, '\0') + char(4) + char(4);
    list += bigEndianBytes(quint64(objects.size()), 8) + bigEndianBytes(0, 8) + bigEndianBytes(quint64(table), 8);
    return list;
}

// A chain of arrays that each hold the next object twice, ending in one string: a reader that
// expands shared references meets the string 2^levels times, over a million at 20 levels. The file
// is exactly size bytes long. Offsets take one byte, so 8 + 3 * levels must stay within 255, and
// size must leave at least one byte for the string.
QByteArray sharedReferencePropertyList(int levels, int size)
{
    QByteArray list("bplist00");
    QByteArray offsets;
    for (int i = 0; i < levels; ++i) {
        offsets += char(list.size());
        list += char(0xA2) + QByteArray(2, char(i + 1));
    }
    offsets += char(list.size());
    // What remains after the arrays, one offset byte per object and the 32-byte trailer. With 2
    // levels and size 60 that is 60 - 14 - 3 - 32 = 11: a marker and 10 letters.
    const int padding = size - int(list.size()) - (levels + 1) - 32;
    // The string with its header fills the padding: a 1-byte length after the marker from 16
    // bytes on (which may be shorter than 15 letters), a 2-byte length from 259 on.
    if (padding <= 15)
        list += char(0x50 + padding - 1) + QByteArray(padding - 1, 'x');
    else if (padding <= 258)
        list += QByteArray::fromHex("5f10") + char(padding - 3) + QByteArray(padding - 3, 'x');
    else
        list += QByteArray::fromHex("5f11") + bigEndianBytes(quint64(padding - 4), 2) + QByteArray(padding - 4, 'x');
    const qsizetype table = list.size();
    list += offsets;
    // Trailer: 1-byte offsets and references, the object count, top object 0, the table's offset.
    list += QByteArray(6, '\0') + char(1) + char(1);
    list += bigEndianBytes(quint64(levels + 1), 8) + bigEndianBytes(0, 8) + bigEndianBytes(quint64(table), 8);
    return list;
}

// About 1 MB of file in which every object but number 1 has the same offset, that of one array
// with 500000 references. A reader that decodes or stores objects per table entry, not per offset,
// repeats that array's work up to 169999 times.
QByteArray aliasedOffsetPropertyList()
{
    constexpr int kEntries = 170000;
    constexpr int kReferences = 500000;
    QByteArray list("bplist00");
    // The array at offset 8: its marker, a 4-byte length, one-byte references to object 1.
    list += QByteArray::fromHex("af12") + bigEndianBytes(kReferences, 4) + QByteArray(kReferences, char(1));
    const qsizetype trueAt = list.size();
    list += char(0x09);
    const qsizetype table = list.size();
    for (int i = 0; i < kEntries; ++i)
        list += bigEndianBytes(quint64(i == 1 ? trueAt : 8), 3);
    // Trailer: 3-byte offsets, 1-byte references, the object count, top object 0, the table's offset.
    list += QByteArray(6, '\0') + char(3) + char(1);
    list += bigEndianBytes(kEntries, 8) + bigEndianBytes(0, 8) + bigEndianBytes(quint64(table), 8);
    return list;
}

namespace {

QString procFile(pid_t pid, const char *name)
{
    return pid ? QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name))
               : QStringLiteral("/proc/self/") + QLatin1String(name);
}

// A "VmRSS:" or "VmHWM:" figure of the process's status in bytes; -1 when missing.
qint64 statusBytes(pid_t pid, const QByteArray &field)
{
    // The kernel gives these figures in kB, hence the factor 1024.
    QFile status(procFile(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

// Counts only the calling thread, so waiting and the work of other threads do not show in a
// difference of two readings.
qint64 threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

qint64 residentBytes(pid_t pid)
{
    return statusBytes(pid, "VmRSS:");
}

qint64 peakResidentBytes(pid_t pid)
{
    return statusBytes(pid, "VmHWM:");
}

bool resetPeakResidentBytes(pid_t pid)
{
    // "5" resets the peak resident size to the current one.
    QFile clear(procFile(pid, "clear_refs"));
    // Unbuffered, so the write reaches the kernel at once and its result tells whether the reset
    // was accepted.
    return clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clear.write("5") == 1;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {

// The name, state and parent of a process from its /proc stat line; false when it is gone.
bool readProcessStat(pid_t pid, QByteArray *name, char *state, pid_t *parent)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name may hold spaces and parentheses: it runs from the first '(' to the last ')'.
    const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    // Skips the closing parenthesis and the space after it, which leaves the state as field 0 and
    // the parent as field 1.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return false;
    *name = text.mid(open + 1, close - open - 1);
    *state = fields.at(0).at(0);
    *parent = pid_t(fields.at(1).toInt());
    return true;
}

} // namespace

QList<pid_t> childrenOf(pid_t parent, const QByteArray &name, bool countZombies)
{
    QList<pid_t> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        QByteArray command;
        char state = 0;
        pid_t ofParent = 0;
        // A process may end between the folder listing and this read; it is then passed over like
        // one with another parent.
        if (!numeric || !readProcessStat(pid, &command, &state, &ofParent) || ofParent != parent)
            continue;
        // The kernel keeps only the first 15 bytes of a process name, so a longer name is cut
        // before comparing. An empty name matches any process.
        if ((!name.isEmpty() && command != name.left(15)) || (!countZombies && state == 'Z'))
            continue;
        children.append(pid);
    }
    return children;
}

namespace {
void killBelow(pid_t parent)
{
    // Goes down before killing: once a process dies its children get another parent and could no
    // longer be found from here.
    for (const pid_t child : childrenOf(parent, {}, false)) {
        killBelow(child);
        ::kill(child, SIGKILL);
    }
}
} // namespace

void killDescendants()
{
    killBelow(::getpid());
}

// A zombie counts as ended, although its /proc entry stays until its parent has waited for it.
bool processAlive(pid_t pid)
{
    QByteArray name;
    char state = 0;
    pid_t parent = 0;
    return readProcessStat(pid, &name, &state, &parent) && state != 'Z';
}

namespace {

// Sets or clears the folder's immutable flag; false when the file system or the user cannot.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reads the present flags first, so that only the immutable bit changes and the folder's other
    // attributes survive.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

UnwritableFolder::UnwritableFolder(const QString &path) : m_path(path)
{
    QDir().mkpath(path);
    // The immutable flag comes first because it also binds root, who passes over permission bits.
    // Setting it needs a privilege and a file system that supports it, so an ordinary user falls
    // back to mode 0555.
    m_immutable = setImmutable(path, true);
    if (!m_immutable)
        m_readOnly = ::chmod(QFile::encodeName(path).constData(), 0555) == 0;
}

UnwritableFolder::~UnwritableFolder()
{
    release();
}

void UnwritableFolder::release()
{
    if (m_immutable && !setImmutable(m_path, false))
        ADD_FAILURE() << "the folder stays immutable: " << m_path.toStdString();
    if (m_readOnly)
        ::chmod(QFile::encodeName(m_path).constData(), 0755);
    // Clearing both makes a second call do nothing, so the destructor may follow an explicit
    // release.
    m_immutable = m_readOnly = false;
}

// Finds out by trying to create a file, since neither way of locking is certain to hold: root
// without the flag can still write to a 0555 folder. A probe that gets created is removed again.
bool UnwritableFolder::refuses() const
{
    const QByteArray probe = QFile::encodeName(m_path + QStringLiteral("/probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    ::close(fd);
    ::unlink(probe.constData());
    return false;
}

} // namespace velmora::test
