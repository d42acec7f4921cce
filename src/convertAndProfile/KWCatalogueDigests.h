#pragma once
// The MD5 digests of the category lists that ship with the build, for the launch integrity
// check. Generated with the profile catalogue.

#include <QtCore/QMap>
#include <QtCore/QString>

// File name relative to the Profiles folder ("Video/Category_Major_Profile.plist") -> 32
// hexadecimal characters.
QMap<QString, QString> KWExpectedCatalogueDigests();
