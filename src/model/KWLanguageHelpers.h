#pragma once
// Small shared helpers: English names of language codes, the font that burns subtitles of a
// language into the picture, output names with an extension, and the character set of an
// external subtitle file.

#include <QtCore/QString>

// English name of a two-letter (any case) or three-letter (lower case, case-sensitive) language
// code; only the first three characters of the code count. NULL for NULL, for other lengths
// and for codes without a row. The result is a static UTF-8 string.
const char *KWLanguageNameForCode(const char *code);

// The three-letter (ISO 639-2, bibliographic) code of a language code as media files and discs
// store it: a two-letter code (any case) becomes its three-letter one ("en" -> "eng", "de" ->
// "ger"), a three-letter code stays, and a tag with a region or script ("en-US") counts by its
// language. This is the code every container's muxer takes (MP4 and MOV pack three letters).
// Null for a null or empty code, "und", and anything else.
QString KWThreeLetterLanguageCode(const QString &code);

// The language name audio tracks carry ("French") for a preferred audio language as the
// preferences store it: the stored values "Deutsch", "Espanol", "Francais", "Italiano" and
// "Portugues" stand for German, Spanish, French, Italian and Portuguese; any other value is a
// track's language name already and is returned as it is.
QString KWAudioTrackLanguageOfPreference(const QString &stored);

// The language code to write for `code` into a container: in a QuickTime movie ("mov") the code
// of the movie's own language table that stands for the same language ("fre" and "fr" -> "fra",
// "deu" -> "ger", "sv" and "swe" -> "sve"), since its muxer drops every other code; into any other
// container KWThreeLetterLanguageCode's. Null where KWThreeLetterLanguageCode gives null; a
// language the movie's table lacks keeps its three letters (the movie drops it either way).
QString KWContainerLanguageCode(const QString &code, const QString &container);

// Full path of the font file used to burn in subtitles of a language: SimSun for Traditional
// Chinese ("zh-Hant", any case), Arial for every other code.
QString KWSubtitleFontPathForLanguage(const QString &code);

// Output-name modes of KWOutputNameWithExtension.
enum KWOutputNameMode : int {
    KWOutputNameAppendUnlessPresent = 0, // add ".ext" unless the name already ends in it (any case)
    KWOutputNameReplaceExtension = 1,    // replace the name's extension by ".ext"
};

// The name with an extension, as the mode asks; a null extension or an unknown mode gives the
// name unchanged.
QString KWOutputNameWithExtension(const QString &name, const QString &extension, int mode);

// Character-set name of a regular file's text: "UTF-8" when the bytes are valid UTF-8 and hold
// a non-ASCII byte (a byte-order mark included), else what uchardet finds ("ASCII",
// "WINDOWS-1251", ...). Null when the file is missing, not a regular file, empty or unreadable, or nothing was found.
QString KWDetectFileCharset(const QString &path);
