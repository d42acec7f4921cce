#pragma once
// The encoder-core driver: encoder module 0 of the conversion manager. It hands one DVD builder
// vector to the encoder core (KWQBVideoCore.h), runs it on a POSIX thread of its own and waits
// for it, filters the core's progress figures, forwards Stop, and clears the core after the run.
//
// Order of use for one pass: Encoder_Init, Encoder_SetLogCallback, Encoder_Config,
// Encoder_Start, Encoder_Release; meanwhile Encoder_Progress (once a second) and Encoder_Stop
// from other threads.
//
// Locks: the driver's lock serialises Encoder_Progress, Encoder_Stop and Encoder_Release and is
// only ever held for short reads and writes. The manager calls Progress and Stop while it holds
// its conversion lock, and its event callback takes that same lock: Stop therefore only signals
// and returns, and events and log lines are delivered with no lock of the driver or the core
// held. The driver never takes the conversion lock.
//
// Stop works from Encoder_Init to Encoder_Release: a stop that comes before Encoder_Start ends
// that pass at once, before anything is started. A stop outside that span (no pass prepared)
// is not kept; the manager's own stop flag covers it.

#include "convertAndProfile/encoder/KWEncodeProgress.h"

#include <cstdint>

// The manager's event callback: (user data, event) -> a value the driver passes back to the core.
using KWEncoderEventCallback = int32_t (*)(void *userData, int32_t event);
using KWEncoderLogCallback = void (*)(const char *line);

// The one event of the core: a pass started reading an input (one per input file of a merge).
inline constexpr int32_t kEncoderPassStartedEvent = 3298;

// Results of Encoder_Start.
inline constexpr intptr_t kEncoderSucceeded = 0;
inline constexpr intptr_t kEncoderFailed = -1;
inline constexpr intptr_t kEncoderStopped = 1;   // ended by Encoder_Stop: not a failure

// Prepares the core for one pass: stores the callback and its user data, registers
// Encoder_EventTrampoline with the core and clears the progress figures. A missing mencoder is
// logged here and fails the pass; it never ends the program.
void Encoder_Init(KWEncoderEventCallback callback, void *userData);
// The stored callback's result for (user data, event); 0 without a callback.
int32_t Encoder_EventTrampoline(int32_t event);
// The function that receives the programs' output lines; nothing for null or outside a pass.
void Encoder_SetLogCallback(KWEncoderLogCallback callback);
// The configuration flag of the pass (the options' safeModeEngine byte); nothing outside a pass.
void Encoder_Config(int32_t flag);
// Whether the passes that follow make the parts of a merge (0 or 1), whose sound is then given
// silence to the end of their picture; kept across passes until it is set again.
void Encoder_SetMergeParts(int32_t on);
// Runs the vector on a worker thread, waits for it, pauses a second and clears the core; the
// core's result (kEncoderSucceeded, kEncoderStopped or kEncoderFailed). Outside a pass: failed.
intptr_t Encoder_Start(int argc, char **argv, int duration);
// The progress figures, each replaced by its last valid value when out of range (time or frames
// below 0, fps outside 1..9999, percent outside 0..100). Outside a pass: the cached figures
// (zeros after Encoder_Init and Encoder_Release).
void Encoder_Progress(KWEncodeProgress *progress);
// Asks the core to stop and returns at once; nothing outside a pass.
void Encoder_Stop();
// The core's length figure (whole seconds the pass converts); 0 outside a pass.
int32_t Encoder_VideoLength();
// Ends the pass: unregisters the callbacks, drops a stop that no run took, zeros the figures.
void Encoder_Release();
