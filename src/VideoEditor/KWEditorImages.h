#pragma once
// The images of the editor's controls, drawn in code and registered by name in the image store:
// the segment slider's track, segment, knob and handles and the tab lights.

inline constexpr char kEditVideoSliderDragMain[] = "editVideoSliderDragMain.png";
inline constexpr char kEditVideoSliderBackgroundLeft[] = "editVideoSliderBackgroundLeft.png";
inline constexpr char kEditVideoSliderBackgroundMid[] = "editVideoSliderBackgroundMid.png";
inline constexpr char kEditVideoSliderBackgroundRight[] = "editVideoSliderBackgroundRight.png";
inline constexpr char kEditVideoSegment[] = "editVideoSegment.png";
inline constexpr char kEditVideoSliderdragLeft[] = "editVideoSliderdragLeft.png";
inline constexpr char kEditVideoSliderdragRight[] = "editVideoSliderdragRight.png";
inline constexpr char kTabViewItemImageon[] = "tabViewItemImageon.png";
inline constexpr char kTabViewItemImageoff[] = "tabViewItemImageoff.png";

// Registers every image above; safe to call any number of times from any thread.
void KWRegisterEditorImages();
