#pragma once
// Folders that the settings use as defaults.

#include <QtCore/QString>

// The product's sub-folder of the Movies folder.
inline const QString kKWMoviesSubfolderName = QStringLiteral("Zaz Iriva Vedizor");

// The user's Movies location (home + "/Videos" when the system names none) joined with the
// product's sub-folder: the default download, recording and output folder.
QString KWSettingMoviesFolder();
// The user's Pictures location (home + "/Pictures" when the system names none).
QString KWSettingPicturesFolder();
// Creates the Movies folder with its parents when it is not a folder yet; errors are ignored.
void KWSettingCreateMoviesFolder();
