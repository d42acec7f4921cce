#pragma once
// Property lists (XML and binary) read and written through libplist, as QVariant trees.
//
// Type mapping: dictionary <-> QVariantMap, array <-> QVariantList, string <-> QString,
// integer <-> qint64 (any integral QVariant is written as an integer; unsigned values above
// INT64_MAX as unsigned), real <-> double (float too), boolean <-> bool, data <-> QByteArray,
// date <-> QDateTime (UTC). UID and other types are refused.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace KWPropertyList {

enum class Format { Xml, Binary };

// Serialises a value; an empty array and *error set when the tree holds a type that a
// property list cannot carry.
QByteArray serialize(const QVariant &value, Format format, QString *error = nullptr);

// Parses XML or binary data (told apart by its header); a null QVariant and *error on failure.
QVariant parse(const QByteArray &data, QString *error = nullptr);

QVariant readFile(const QString &path, QString *error = nullptr);
// Writes through a temporary file in the same folder and renames it into place.
bool writeFile(const QString &path, const QVariant &value, Format format, QString *error = nullptr);

} // namespace KWPropertyList
