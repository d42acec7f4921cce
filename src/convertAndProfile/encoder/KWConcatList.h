#pragma once
// The list language of the av encoder's concat demuxer, shared by the merge builder of a file
// group and the encoder core's join of MP4-family parts.

#include <QtCore/QString>

// One line of a concat list: "file '" + path + "'\n", every single quote written as '\'' (close,
// escaped quote, reopen). Null for a null path and for a path with CR or LF, which the list
// language cannot hold.
QString KWConcatListLine(const QString &path);
