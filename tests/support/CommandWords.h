#pragma once
// Argument vectors written as one line in the tests.

#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace velmora::test {

// The words of a command line written with blanks between them (runs of blanks count as one).
inline QList<QByteArray> words(const char *text)
{
    QList<QByteArray> list;
    for (const QByteArray &word : QByteArray(text).split(' '))
        if (!word.isEmpty())
            list.append(word);
    return list;
}

} // namespace velmora::test
