#pragma once
// Registers the screen recorder's button images (sr_crop_*, sr_video_record_*, sr_stop_record_*,
// sr_setting_*, and the shared sr_open_folder_*) in the image store; drawn in code.

void KWRegisterScreenRecorderImages();
