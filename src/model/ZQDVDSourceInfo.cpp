#include "model/ZQDVDSourceInfo.h"

namespace {

const QString kImageExtension = QStringLiteral("iso");
const QString kVideoTSFolderName = QStringLiteral("VIDEO_TS");

// The path without trailing separators ("/" stays "/").
QString withoutTrailingSlashes(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

QString lastPathComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Index of the point that starts a name's extension, or -1; a leading point starts a hidden
// name, not an extension.
qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

QString appendingPathComponent(const QString &path, const QString &component)
{
    const QString base = withoutTrailingSlashes(path);
    if (base.isEmpty())
        return component;
    if (base == QLatin1String("/"))
        return base + component;
    return base + QLatin1Char('/') + component;
}

} // namespace

std::shared_ptr<ZQDVDSourceInfo> ZQDVDSourceInfo::sourceInfo()
{
    return std::make_shared<ZQDVDSourceInfo>();
}

std::shared_ptr<ZQDVDSourceInfo> ZQDVDSourceInfo::sourceInfoWithPath(const QString &path)
{
    auto info = sourceInfo();
    const QString component = lastPathComponent(path);
    const qsizetype dot = extensionDot(component);
    const QString extension = dot < 0 ? QString() : component.mid(dot + 1);
    const bool image = extension.toLower() == kImageExtension;
    info->setSourceType(image ? kZQDVDSourceImage : kZQDVDSourceFolder);
    info->setPath(path);
    info->setName(image ? component.left(dot) : component);
    return info;
}

QString ZQDVDSourceInfo::playbackPath() const
{
    switch (m_sourceType) {
    case kZQDVDSourceDisc:
        return m_devicePath;
    case kZQDVDSourceFolder:
        return appendingPathComponent(m_path, kVideoTSFolderName);
    case kZQDVDSourceImage:
        return m_path;
    default:
        return QStringLiteral("");
    }
}
