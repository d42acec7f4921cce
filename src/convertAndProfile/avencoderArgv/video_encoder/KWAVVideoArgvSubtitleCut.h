#pragma once
// A text subtitle cut to the stretch of its video that a trimmed run keeps.
//
// The encoder cannot cut a subtitle carried as a stream itself: with its "-ss" after the inputs
// it drops a cue that began before the cut's start though it is still on screen there, and
// keeps a cue that runs past the cut's end at its whole length, so the output outlasts its
// picture. The trimmed Matroska road therefore hands the encoder a copy of the subtitle that is
// already cut: a cue on screen at the cut's start begins there, a cue that runs past the cut's
// end ends there, and cues wholly outside are left out. The times stay on the source's clock;
// the run's own "-ss" and "-t" then bring them to the output's.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

enum class KWSubtitleTextFormat {
    SubRip,   // SRT: numbered cues "HH:MM:SS,mmm --> HH:MM:SS,mmm" and their text lines
    ASS,      // ASS or SSA: the script's header and its "Dialogue:" / "Comment:" events
};

// The text cut to the milliseconds [startMs, endMs) of its clock; nullopt when the cutter cannot
// read it (it is then left out, never given uncut at the wrong times).
// SRT is read as the encoder reads it: blank lines part nothing, each time line begins a cue and
// the lines after it, up to the next time line, are its text, but for a number line right before
// the next time line (that cue's number). Lines before the first time line are not read, a cue
// without text is left out, and a text with lines but no time line cannot be read. The cues kept
// are written numbered from 1, parted by blank lines, their times as "HH:MM:SS,mmm", their text
// lines as they stand. A cue that lasts no time is kept when its start lies inside the cut.
// ASS: every line is kept as it stands but the events, whose second and third fields are their
// start and end (as in every ASS and SSA event format): an event kept gets its new times as
// "H:MM:SS.cc" (rounded down to the hundredth), an event outside the cut is left out, and an
// event whose times cannot be read makes the text unreadable.
// Line ends become line feeds; bytes other than the times are not read as any character set.
std::optional<QByteArray> KWCutSubtitleText(const QByteArray &text, KWSubtitleTextFormat format, qint64 startMs,
                                            qint64 endMs);

// Writes the subtitle file at source cut (KWCutSubtitleText) to target, which may be the same
// file; false (logged) when it cannot be read, read as its format, or written.
bool KWCutSubtitleFile(const QString &source, const QString &target, KWSubtitleTextFormat format, qint64 startMs,
                       qint64 endMs);
