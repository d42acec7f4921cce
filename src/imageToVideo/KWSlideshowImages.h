#pragma once
// The images of the slideshow editor, drawn in code and registered by name in the image store:
// the transition strip's background (its size sets the strip's size: five cells to a page), its
// page arrows, and the play and stop pictures of the live preview's button.

inline constexpr char kP2VThumbnail[] = "P2VThumbnail.png";
inline constexpr char kP2VEffectLeft[] = "P2VEffectLeft.png";
inline constexpr char kP2VEffectRight[] = "P2VEffectRight.png";
inline constexpr char kP2VPreview[] = "P2VPreview.png";
inline constexpr char kP2VStopView[] = "P2VStopView.png";

// The strip background's size: a page of five cells 104 points apart.
inline constexpr int kP2VThumbnailWidth = 520;
inline constexpr int kP2VThumbnailHeight = 100;

// Registers every image above; safe to call any number of times from any thread.
void KWRegisterSlideshowImages();
