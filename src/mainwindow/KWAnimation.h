#pragma once
// One time scale for every animation of the interface: durations are multiplied by it, so tests
// can run page switches and other animations at zero duration.

// 1 by default; VELMORA_ANIMATION_SCALE in the environment sets the starting value.
double KWAnimationTimeScale();
void KWSetAnimationTimeScale(double scale);
// A duration in milliseconds, scaled.
int KWScaledAnimationDuration(int milliseconds);
