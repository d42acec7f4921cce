// The disc backup family in the builder table: the entries of the rows "DVD_Backup_To_ISO"
// and "DVD_Backup_To_MKV".

#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWHBDVDArgv+FullBackup+MKV.h"
#include "convertAndProfile/mencoderArgv/dvd_encoder/KWMEDVDArgv+FullBackup+ISO+Folder.h"

static const KWArgvBuilderBinding kDVDBackupBindings[] = {
    KW_ARGV_BUILDER(DVD_Backup_To_ISO),
    KW_ARGV_BUILDER(DVD_Backup_To_MKV),
};
extern const std::span<const KWArgvBuilderBinding> kKWDVDBackupArgvBuilders(kDVDBackupBindings);
