/*
 * Moves a file by up to three routes, each of which refuses a taken name: a rename, a hard link
 * where that rename is unsupported, and a byte copy between file systems. The errno left by the
 * failed step decides whether the next one is tried. Setting the mode is a separate job that
 * applies the umask by hand, because chmod ignores it.
 */
#include "platform/KWFileMove.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kNewFileMode = 0666;

// The process's umask, read where the kernel shows it; where it does not, set and put back.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            // The value is octal: "Umask:\t0022" leaves "0022" after the cut and trim, which
            // parses to 18, that is 022.
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask) & 0777;
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

bool copyThenRemove(const QByteArray &source, const QByteArray &destination)
{
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info;
    // Checked on the open descriptor, so the type and mode belong to the very file being read; a
    // directory would open read-only too.
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL: a file that appeared at the destination in the meantime is never overwritten.
    const int out = ::open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           info.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            // A write may take less than asked: with 65536 bytes read and 40000 written, the next
            // turn writes 25536 from offset 40000.
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    ::close(in);
    // Closing can report a write error that was held back, so it counts before the source is
    // removed.
    if (::close(out) != 0)
        ok = false;
    // Only a destination created above reaches this point, so the unlink cannot hit a file that
    // was already there.
    if (!ok) {
        ::unlink(destination.constData());
        return false;
    }
    ::unlink(source.constData());
    return true;
}

} // namespace

bool KWMoveFileNoReplace(const QString &source, const QString &destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
    }
    // errno is the rename's or, after the fallback, the link's; a taken name gives EEXIST and ends
    // here.
    if (errno != EXDEV)
        return false;
    return copyThenRemove(from, to);
}

bool KWSetNewFileMode(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), kNewFileMode & ~currentUmask()) == 0;
}
