#include "convertAndProfile/encoder/KWConcatList.h"

QString KWConcatListLine(const QString &path)
{
    if (path.isNull() || path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return QString();
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("file '") + quoted + QStringLiteral("'\n");
}
