#pragma once
// Helpers shared by the test programs.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace velmora::test {

// The isolated home folder of this test process (HOME and the XDG folders point inside it).
QString homeDir();
// A fresh empty folder for the running test, inside the isolated home.
QString makeTempDir();
// Path of a generated fixture; the test fails (ADD_FAILURE) when it does not exist.
QString fixturePath(const QString &relative);
// Writes bytes to a file, creating its folder; returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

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

} // namespace velmora::test
