#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <atomic>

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

bool processAlive(pid_t pid)
{
    QByteArray name;
    char state = 0;
    pid_t parent = 0;
    return readProcessStat(pid, &name, &state, &parent) && state != 'Z';
}

} // namespace velmora::test
