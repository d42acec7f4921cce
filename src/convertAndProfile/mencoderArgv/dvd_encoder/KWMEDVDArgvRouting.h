#pragma once
// The layer between a row of the DVD builder table and the builders: entry functions (written by
// tools/gen_dvd_table from the table's data, one file per road), the brand dispatchers and the
// second-level AVI codec pickers written here. Every function of this layer hands the item, the
// title index and the options on unchanged and returns the callee's record unchanged.
//
// An asserting function given no item, and a codec picker that finds neither DivX nor Xvid,
// return no record with a log line that names the function; the conversion run then fails the
// item and goes on.

#include "convertAndProfile/encoder/KWMEncoder.h"

// Logs "<function>: dvdNode != nil does not hold (no item)"; always nullptr.
KWArgument *KWDVDArgvMissingItem(const char *function);

// The AVI codec picker: the profile's video codec, upper-cased, "DIVX" gives
// DVD_To_AVI_DIVX_Default_With_MEncoder and "XVID" DVD_To_AVI_XVID_Default_With_MEncoder; any
// other value, no codec setting, no profile or no item give no record (logged with the name).
KWArgument *KWDVDPickAVIBuilder(const char *function, ZQBasicMediaNode *item, int titleIndex,
                                const KWConvertOptions &options);

// Brand dispatchers (asserting forwarders) and the second-level AVI pickers (plain).
KWArgument *DVD_To_Android_H264_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Android_MPEG4_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Android_AVI_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Apple_H264_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Apple_MPEG4_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Win8_Mobile_H264_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Win8_Mobile_MPEG4_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Win8_Mobile_WMV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Win8_Pad_WMV_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
KWArgument *DVD_To_Win8_AVI_With_MEncoder(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);
