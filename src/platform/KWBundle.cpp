#include "platform/KWBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace {

constexpr char kBundlePathVariable[] = "VELMORA_BUNDLE_PATH";
constexpr char kRunningExecutableLink[] = "/proc/self/exe";

QString joined(const QString &base, const QString &relative)
{
    if (relative.isEmpty())
        return base;
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

// The program lives in Velmora/Contents/bin/<program>: the bundle is two levels above its folder.
QString bundlePathFromExecutable()
{
    static const QString path = [] {
        const QString executable = QFileInfo(QString::fromLatin1(kRunningExecutableLink)).symLinkTarget();
        if (executable.isEmpty())
            return QString();
        return QDir::cleanPath(QFileInfo(executable).absolutePath() + QStringLiteral("/../.."));
    }();
    return path;
}

} // namespace

QString KWBundlePath()
{
    const QString overridden = qEnvironmentVariable(kBundlePathVariable);
    if (!overridden.isEmpty())
        return QDir::cleanPath(QFileInfo(overridden).absoluteFilePath());
    return bundlePathFromExecutable();
}

QString KWBundleResourcePath(const QString &relative)
{
    return joined(KWBundlePath() + QStringLiteral("/Contents/Resources"), relative);
}

QString KWBundleBinPath(const QString &program)
{
    return joined(KWBundlePath() + QStringLiteral("/Contents/bin"), program);
}

QString KWApplicationSupportPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Quorvane/Velmora");
}
