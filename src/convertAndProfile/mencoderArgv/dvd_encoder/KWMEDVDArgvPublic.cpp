#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgvPublic.h"

#include "Utilities/KWOutputPath.h"

QString GenDVDOutputPath(const QString &folder, const QString &name, const QString &suffix,
                         const QString &extension)
{
    return KWOutputFilePath(folder, name, suffix, extension);
}
