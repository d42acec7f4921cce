#pragma once
// The camera recorder's images, drawn in code and registered by name in the image store: the
// record button in blue (idle) and red (recording), each normal, pressed and under the pointer;
// the elapsed-time background; the open-folder and options buttons.

// Safe to call any number of times from any thread.
void KWRegisterCameraRecorderImages();
