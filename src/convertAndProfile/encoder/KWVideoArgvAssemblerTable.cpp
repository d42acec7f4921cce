// The name-to-builder table of the file builders, searched after the DVD table. Each row's
// builder bears the row's name and drives the av encoder.

#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"

#include <iterator>

const KWVideoArgvAssemblerRow KWVideoArgvAssemblerTable[] = {
    {1, "Video_To_3GP_With_AVEncoder", KWPendingVideoArgvAssembler<0>},
    {2, "Video_To_3G2_With_AVEncoder", KWPendingVideoArgvAssembler<1>},
    {3, "Video_To_AAC_With_AVEncoder", KWPendingVideoArgvAssembler<2>},
    {4, "Video_To_AC3_With_AVEncoder", KWPendingVideoArgvAssembler<3>},
    {5, "Video_To_AIFF_With_AVEncoder", KWPendingVideoArgvAssembler<4>},
    {6, "Video_To_ALAC_With_AVEncoder", KWPendingVideoArgvAssembler<5>},
    {7, "Video_To_ASF_With_AVEncoder", KWPendingVideoArgvAssembler<6>},
    {8, "Video_To_AU_With_AVEncoder", KWPendingVideoArgvAssembler<7>},
    {9, "Video_To_AVI_With_AVEncoder", KWPendingVideoArgvAssembler<8>},
    {10, "Video_To_CAF_With_AVEncoder", KWPendingVideoArgvAssembler<9>},
    {11, "Video_To_DTS_With_AVEncoder", KWPendingVideoArgvAssembler<10>},
    {12, "Video_To_DV_With_AVEncoder", KWPendingVideoArgvAssembler<11>},
    {13, "Video_To_F4V_With_AVEncoder", KWPendingVideoArgvAssembler<12>},
    {14, "Video_To_FLAC_With_AVEncoder", KWPendingVideoArgvAssembler<13>},
    {15, "Video_To_FLV_With_AVEncoder", KWPendingVideoArgvAssembler<14>},
    {16, "Video_To_H264_With_AVEncoder", KWPendingVideoArgvAssembler<15>},
    {17, "Video_To_HD_H264_With_AVEncoder", KWPendingVideoArgvAssembler<16>},
    {18, "Video_To_M4R_With_AVEncoder", KWPendingVideoArgvAssembler<17>},
    {19, "Video_To_MKV_With_AVEncoder", KWPendingVideoArgvAssembler<18>},
    {20, "Video_To_HD_MKV_With_AVEncoder", KWPendingVideoArgvAssembler<19>},
    {21, "Video_To_MP3_With_AVEncoder", KWPendingVideoArgvAssembler<20>},
    {22, "Video_To_MPEG1_With_AVEncoder", KWPendingVideoArgvAssembler<21>},
    {23, "Video_To_MPEG2_With_AVEncoder", KWPendingVideoArgvAssembler<22>},
    {24, "Video_To_MPEG4_With_AVEncoder", KWPendingVideoArgvAssembler<23>},
    {25, "Video_To_OGG_With_AVEncoder", KWPendingVideoArgvAssembler<24>},
    {26, "Video_To_RA_With_AVEncoder", KWPendingVideoArgvAssembler<25>},
    {27, "Video_To_RM_With_AVEncoder", KWPendingVideoArgvAssembler<26>},
    {28, "Video_To_SWF_With_AVEncoder", KWPendingVideoArgvAssembler<27>},
    {29, "Video_To_VOB_With_AVEncoder", KWPendingVideoArgvAssembler<28>},
    {30, "Video_To_NTSCDVD_With_AVEncoder", KWPendingVideoArgvAssembler<29>},
    {31, "Video_To_PALDVD_With_AVEncoder", KWPendingVideoArgvAssembler<30>},
    {32, "Video_To_WAV_With_AVEncoder", KWPendingVideoArgvAssembler<31>},
    {33, "Video_To_WEBM_With_AVEncoder", KWPendingVideoArgvAssembler<32>},
    {34, "Video_To_WMA_With_AVEncoder", KWPendingVideoArgvAssembler<33>},
    {35, "Video_To_WMV2_With_AVEncoder", KWPendingVideoArgvAssembler<34>},
    {36, "Video_To_ProRes4444_With_AVEncoder", KWPendingVideoArgvAssembler<35>},
    {37, "Video_To_ProRes422HQ_With_AVEncoder", KWPendingVideoArgvAssembler<36>},
    {38, "Video_To_ProRes422_With_AVEncoder", KWPendingVideoArgvAssembler<37>},
    {39, "Video_To_ProRes422LT_With_AVEncoder", KWPendingVideoArgvAssembler<38>},
    {40, "Video_To_ProRes422Poxy_With_AVEncoder", KWPendingVideoArgvAssembler<39>},
    {41, "Video_To_MP4_MP3Audio_With_AVEncoder", KWPendingVideoArgvAssembler<40>},
    {42, "Video_To_MPEG2AC3_With_AVEncoder", KWPendingVideoArgvAssembler<41>},
};
static_assert(std::size(KWVideoArgvAssemblerTable) == kKWVideoArgvAssemblerRowCount);
