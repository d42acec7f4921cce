#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <atomic>

#include <signal.h>
#include <unistd.h>

namespace velmora::test {

QString homeDir()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")));
}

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

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(bytes);
    return path;
}

QByteArray sharedReferencePropertyList(int levels, int size)
{
    QByteArray list("bplist00");
    QByteArray offsets;
    for (int i = 0; i < levels; ++i) {
        offsets += char(list.size());
        list += char(0xA2) + QByteArray(2, char(i + 1));
    }
    offsets += char(list.size());
    const int padding = size - int(list.size()) - (levels + 1) - 32;
    if (padding <= 15)
        list += char(0x50 + padding - 1) + QByteArray(padding - 1, 'x');
    else
        list += QByteArray::fromHex("5f10") + char(padding - 3) + QByteArray(padding - 3, 'x');
    const qsizetype table = list.size();
    list += offsets;
    // Trailer: 1-byte offsets and references, the object count, top object 0, the table's offset.
    list += QByteArray(6, '\0') + char(1) + char(1);
    for (const quint64 value : {quint64(levels + 1), quint64(0), quint64(table)}) {
        for (int shift = 56; shift >= 0; shift -= 8)
            list += char((value >> shift) & 0xFF);
    }
    return list;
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
        if (!numeric || !readProcessStat(pid, &command, &state, &ofParent) || ofParent != parent)
            continue;
        if ((!name.isEmpty() && command != name.left(15)) || (!countZombies && state == 'Z'))
            continue;
        children.append(pid);
    }
    return children;
}

namespace {
void killBelow(pid_t parent)
{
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

bool processAlive(pid_t pid)
{
    QByteArray name;
    char state = 0;
    pid_t parent = 0;
    return readProcessStat(pid, &name, &state, &parent) && state != 'Z';
}

} // namespace velmora::test
