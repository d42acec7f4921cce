#pragma once
// The encoder core: converts DVD titles from the DVD builders' MEncoder-style vectors. Here it
// runs Debian's mencoder (and ffmpeg where mencoder lacks an encoder or a muxer) as child
// processes through the shared process runner; KWMEncoderCommand.h says what is changed in a
// vector and why. The driver (KWMEncoderCore.h) is its only caller.
//
// One conversion at a time. QB_Encoder_Entry blocks its thread until the conversion ends; the
// event and log callbacks are called from that thread, never while a lock of the core is held.
// Progress, stop and the length figure may be called from any thread and never wait for the
// conversion.

#include "convertAndProfile/encoder/KWEncodeProgress.h"

#include <cstdint>

// The event the core reports once per input file that a pass starts reading.
inline constexpr int32_t kQBEncoderPassStartedEvent = 3298;

// Results of QB_Encoder_Entry.
inline constexpr intptr_t kQBEncoderSucceeded = 0;
inline constexpr intptr_t kQBEncoderFailed = -1;    // refused vector, missing program, crash, exit code, missing output
inline constexpr intptr_t kQBEncoderStopped = 1;    // ended by QB_Encoder_Stop: neither failure nor success

using QBEncoderEventCallback = int32_t (*)(int32_t event);
using ZLogCallback = void (*)(const char *line);

// The function that receives the core's events; null to clear.
void QB_Encoder_Callback(QBEncoderEventCallback callback);
// The configuration flag of the next run (the options' safe-mode byte). It is logged with the
// run and changes nothing in it: every vector already runs in the one way that works here.
void QB_Encoder_Config(int32_t flag);
// Whether the runs that follow make parts of a merge (0 or 1; 0 at start): each such run gives its
// output's sound silence to the end of its picture (KWMEncoderPlanContext::soundToPictureEnd).
// It stays until it is set again.
void QB_Encoder_Merge_Parts(int32_t on);
// Runs one conversion of the vector (slot 0 is the engine's name, not read) and returns when it
// has ended. duration: the seconds the vector converts (0: the whole source), for the percent.
intptr_t QB_Encoder_Entry(int32_t argc, char **argv, int32_t duration);
// Forgets the last run's length and a stop request that came after it ended; the progress
// figures stay until the next run starts.
void QB_Encoder_Clear();
// Sets the figures to zeros unless a conversion runs: the driver's Encoder_Init does, so that a
// poll before the next run starts never shows the last run's figures.
void KWQBEncoderResetProgress();
// The running conversion's figures: seconds written, frames per second, frames, percent of the
// run. Zeros before the first status line.
void QB_Encoder_Progress(KWEncodeProgress *progress);
// Asks the conversion to stop (SIGTERM to the running child; mencoder and ffmpeg close their
// files) and returns at once. A stop that comes before QB_Encoder_Entry stops that run before it
// starts anything; QB_Encoder_Clear drops a request that no run has taken.
void QB_Encoder_Stop();
// Whole seconds that the current (or last) run converts; 0 when not known.
int32_t QB_Encoder_Video_Length();
// The function that receives the programs' output lines, each ending with a line feed (status
// lines excepted); null to clear. Without one, the lines go to the log.
void ZLog_SetCallBackFun(ZLogCallback callback);
