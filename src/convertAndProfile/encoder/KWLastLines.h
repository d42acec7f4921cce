#pragma once
// The closing lines of a child program's output, kept so that a failure's log line can quote the
// program's own reason. Lines are trimmed; blank lines are not kept. add() and text() may be
// called from different threads (a runner's output readers and the job's thread).

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <mutex>

class KWLastLines {
public:
    explicit KWLastLines(int kept) : m_kept(kept) {}

    void add(const QByteArray &line)
    {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty())
            return;
        std::lock_guard lock(m_mutex);
        m_lines.append(text);
        while (m_lines.size() > m_kept)
            m_lines.removeFirst();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

    // The kept lines, oldest first, joined by " / ".
    QString text() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines.join(QLatin1String(" / "));
    }

private:
    const int m_kept;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
