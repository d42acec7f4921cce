#pragma once
// The progress record of one pass, as the conversion manager fills it for the progress sheet and
// as the encoder core fills it for the manager: four 32-bit integers in this order.

#include <cstdint>

struct KWEncodeProgress {
    int32_t convertedTime;     // seconds of source converted
    int32_t currentFPS;        // frames per second shown
    int32_t frame_number;      // frames done (the encoder core's figure; 0 for the other engines)
    int32_t current_percent;   // 0 to 100
};
static_assert(sizeof(KWEncodeProgress) == 16, "four 32-bit fields");
