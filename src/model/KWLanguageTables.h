#pragma once
// The two constant language tables behind KWLanguageNameForCode, sorted by code in byte order.
// Internal to the model; the rows live in the generated KWLanguageTables.cpp
// (tools/gen_language_tables.py).

#include <span>

struct KWLanguageRow {
    const char *code;
    const char *name; // English name, UTF-8
};

// ISO 639 two-letter codes in their 1988 form, upper case (136 rows).
std::span<const KWLanguageRow> KWTwoLetterLanguageRows();
// ISO 639-2 three-letter codes, bibliographic and terminology forms, lower case (507 rows).
std::span<const KWLanguageRow> KWThreeLetterLanguageRows();
