#pragma once
// How long an engine step of a conversion (ffmpeg, mencoder, the DVD backup programs, the
// slideshow engine) may go without progress before it is ended as a failure. Read from the user
// defaults at every step, so a changed value holds for the next step.

#include <QtCore/QString>

// Seconds without progress; absent or not a positive number: the default.
inline const QString kKWEngineNoProgressSecondsKey = QStringLiteral("KWEngineNoProgressSeconds");
inline constexpr int kKWEngineNoProgressDefaultSeconds = 120;

// The watchdog limit for KWProcessRunner::Options::noProgressMs.
int KWEngineNoProgressMs();
