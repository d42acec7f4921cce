#pragma once
// File names as the file system holds them (bytes) and as the program holds them (QString,
// decoded as UTF-8). A name that is not valid UTF-8 decodes with U+FFFD in place of its bad
// bytes, and the decoded path no longer names the file: such a name is reported, never used.

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The reason given in the log for a name that cannot be used.
inline const QString kKWInvalidUTF8FileName = QStringLiteral("the file name is not valid UTF-8");

// Whether the bytes are valid UTF-8, so that the decoded name names the file again.
bool KWIsValidUTF8FileName(const QByteArray &name);
// The bytes for a log line: valid UTF-8 as its characters; every other byte, and the control
// characters, as \xNN ("caf\xE9.mp4").
QString KWFileNameBytesForLog(const QByteArray &name);
// A path that holds U+FFFD and names nothing: the bytes of a name that was not valid UTF-8 were
// lost when it was decoded.
bool KWPathLostInvalidUTF8(const QString &path);
