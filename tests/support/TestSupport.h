#pragma once
// Helpers shared by the test programs.

#include <QtCore/QByteArray>
#include <QtCore/QString>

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

} // namespace velmora::test
