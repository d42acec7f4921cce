#pragma once
// The application folder ("the bundle"): Velmora/Contents/{Info.plist,bin,Resources}, found from
// the running executable (Contents/bin/<program>); VELMORA_BUNDLE_PATH overrides it.

#include <QtCore/QString>

// Absolute path of the Velmora folder.
QString KWBundlePath();
// Contents/Resources inside it, joined with an optional relative path.
QString KWBundleResourcePath(const QString &relative = QString());
// Contents/bin inside it, joined with an optional program name.
QString KWBundleBinPath(const QString &program = QString());
// The per-user application data folder ("Library/Application Support/Quorvane/Velmora" of the
// original platform): the XDG data home + "/Quorvane/Velmora". Not created here.
QString KWApplicationSupportPath();
