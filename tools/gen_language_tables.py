#!/usr/bin/env python3
"""Writes src/model/KWLanguageTables.cpp: the two constant language tables that
KWLanguageNameForCode searches.

Run once by hand when the tables change; the output is checked in and the build never runs
Python.  The three-letter names come from Debian's iso-codes file (package iso-codes) in a
short form:

  * the first name only (the text before ";"),
  * parenthesised qualifiers dropped ("Bantu (Other)" -> "Bantu"),
  * inverted names in natural order ("Greek, Modern" -> "Modern Greek"),
  * collective names without the trailing word "languages" ("Slavic languages" -> "Slavic"),
    except the codes in KEEP_LANGUAGES_WORD,
  * a few fixed names (FIXED_NAMES), among them the withdrawn codes iso-codes no longer lists.

Usage: tools/gen_language_tables.py [--iso-codes FILE] [--output FILE]
"""

import argparse
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_ISO_FILE = "/usr/share/iso-codes/json/iso_639-2.json"
DEFAULT_OUTPUT = os.path.join(ROOT, "src", "model", "KWLanguageTables.cpp")

# ISO 639 two-letter codes in their 1988 form, with the older English names.
TWO_LETTER_ROWS = [
    ("AA", "Afar"), ("AB", "Abkhazian"), ("AF", "Afrikaans"), ("AM", "Amharic"),
    ("AR", "Arabic"), ("AS", "Assamese"), ("AY", "Aymara"), ("AZ", "Azerbaijani"),
    ("BA", "Bashkir"), ("BE", "Byelorussian"), ("BG", "Bulgarian"), ("BH", "Bihari"),
    ("BI", "Bislama"), ("BN", "Bengali"), ("BO", "Tibetan"), ("BR", "Breton"),
    ("CA", "Catalan"), ("CO", "Corsican"), ("CS", "Czech"), ("CY", "Welsh"),
    ("DA", "Danish"), ("DE", "German"), ("DZ", "Bhutani"), ("EL", "Greek"),
    ("EN", "English"), ("EO", "Esperanto"), ("ES", "Spanish"), ("ET", "Estonian"),
    ("EU", "Basque"), ("FA", "Persian"), ("FI", "Finnish"), ("FJ", "Fiji"),
    ("FO", "Faeroese"), ("FR", "French"), ("FY", "Frisian"), ("GA", "Irish"),
    ("GD", "Gaelic"), ("GL", "Galician"), ("GN", "Guarani"), ("GU", "Gujarati"),
    ("HA", "Hausa"), ("HI", "Hindi"), ("HR", "Croatian"), ("HU", "Hungarian"),
    ("HY", "Armenian"), ("IA", "Interlingua"), ("IE", "Interlingue"), ("IK", "Inupiak"),
    ("IN", "Indonesian"), ("IS", "Icelandic"), ("IT", "Italian"), ("IW", "Hebrew"),
    ("JA", "Japanese"), ("JI", "Yiddish"), ("JW", "Javanese"), ("KA", "Georgian"),
    ("KK", "Kazakh"), ("KL", "Greenlandic"), ("KM", "Cambodian"), ("KN", "Kannada"),
    ("KO", "Korean"), ("KS", "Kashmiri"), ("KU", "Kurdish"), ("KY", "Kirghiz"),
    ("LA", "Latin"), ("LN", "Lingala"), ("LO", "Laothian"), ("LT", "Lithuanian"),
    ("LV", "Latvian"), ("MG", "Malagasy"), ("MI", "Maori"), ("MK", "Macedonian"),
    ("ML", "Malayalam"), ("MN", "Mongolian"), ("MO", "Moldavian"), ("MR", "Marathi"),
    ("MS", "Malay"), ("MT", "Maltese"), ("MY", "Burmese"), ("NA", "Nauru"),
    ("NE", "Nepali"), ("NL", "Dutch"), ("NO", "Norwegian"), ("OC", "Occitan"),
    ("OM", "Oromo"), ("OR", "Oriya"), ("PA", "Punjabi"), ("PL", "Polish"),
    ("PS", "Pashto"), ("PT", "Portuguese"), ("QU", "Quechua"), ("RM", "Rhaeto-Romance"),
    ("RN", "Kirundi"), ("RO", "Romanian"), ("RU", "Russian"), ("RW", "Kinyarwanda"),
    ("SA", "Sanskrit"), ("SD", "Sindhi"), ("SG", "Sangro"), ("SH", "Serbo-Croatian"),
    ("SI", "Singhalese"), ("SK", "Slovak"), ("SL", "Slovenian"), ("SM", "Samoan"),
    ("SN", "Shona"), ("SO", "Somali"), ("SQ", "Albanian"), ("SR", "Serbian"),
    ("SS", "Siswati"), ("ST", "Sesotho"), ("SU", "Sudanese"), ("SV", "Swedish"),
    ("SW", "Swahili"), ("TA", "Tamil"), ("TE", "Tegulu"), ("TG", "Tajik"),
    ("TH", "Thai"), ("TI", "Tigrinya"), ("TK", "Turkmen"), ("TL", "Tagalog"),
    ("TN", "Setswana"), ("TO", "Tonga"), ("TR", "Turkish"), ("TS", "Tsonga"),
    ("TT", "Tatar"), ("TW", "Twi"), ("UK", "Ukrainian"), ("UR", "Urdu"),
    ("UZ", "Uzbek"), ("VI", "Vietnamese"), ("VO", "Volapuk"), ("WO", "Wolof"),
    ("XH", "Xhosa"), ("YO", "Yoruba"), ("ZH", "Chinese"), ("ZU", "Zulu"),
]
TWO_LETTER_COUNT = 136

# Every three-letter code of the table, in table order: ISO 639-2 bibliographic and
# terminology codes, the withdrawn mol/scc/scr and the special codes mis/mul/und/zxx.
THREE_LETTER_CODES = """
aar abk ace ach ada ady afa afh afr ain aka akk alb ale alg alt amh ang anp apa ara arc arg arm arn
arp art arw asm ast ath aus ava ave awa aym aze bad bai bak bal bam ban baq bas bat bej bel bem ben
ber bho bih bik bin bis bla bnt bod bos bra bre btk bua bug bul bur byn cad cai car cat cau ceb cel
ces cha chb che chg chi chk chm chn cho chp chr chu chv chy cmc cop cor cos cpe cpf cpp cre crh crp
csb cus cym cze dak dan dar day del den deu dgr din div doi dra dsb dua dum dut dyu dzo efi egy eka
ell elx eng enm epo est eus ewe ewo fan fao fas fat fij fil fin fiu fon fra fre frm fro frr frs fry
ful fur gaa gay gba gem geo ger gez gil gla gle glg glv gmh goh gon gor got grb grc gre grn gsw guj
gwi hai hat hau haw heb her hil him hin hit hmn hmo hrv hsb hun hup hye iba ibo ice ido iii ijo iku
ile ilo ina inc ind ine inh ipk ira iro isl ita jav jbo jpn jpr jrb kaa kab kac kal kam kan kar kas
kat kau kaw kaz kbd kha khi khm kho kik kin kir kmb kok kom kon kor kos kpe krc krl kro kru kua kum
kur kut lad lah lam lao lat lav lez lim lin lit lol loz ltz lua lub lug lui lun luo lus mac mad mag
mah mai mak mal man mao map mar mas may mdf mdr men mga mic min mis mkd mkh mlg mlt mnc mni mno moh
mol mon mos mri msa mul mun mus mwl mwr mya myn myv nah nai nap nau nav nbl nde ndo nds nep new nia
nic niu nld nno nob nog non nor nqo nso nub nwc nya nym nyn nyo nzi oci oji ori orm osa oss ota oto
paa pag pal pam pan pap pau peo per phi phn pli pol pon por pra pro pus que raj rap rar roa roh rom
ron rum run rup rus sad sag sah sai sal sam san sas sat scc scn sco scr sel sem sga sgn shn sid sin
sio sit sla slk slo slv sma sme smi smj smn smo sms sna snd snk sog som son sot spa sqi srd srn srp
srr ssa ssw suk sun sus sux swa swe syc syr tah tai tam tat tel tem ter tet tgk tgl tha tib tig tir
tiv tkl tlh tli tmh tog ton tpi tsi tsn tso tuk tum tup tur tut tvl twi tyv udm uga uig ukr umb und
urd uzb vai ven vie vol vot wak wal war was wel wen wln wol xal xho yao yap yid yor ypk zap zbl zen
zha zho znd zul zun zxx zza
""".split()
THREE_LETTER_COUNT = 507

# Names given by hand: short forms that the rules cannot derive, and the withdrawn codes that
# iso-codes no longer lists.
FIXED_NAMES = {
    "gla": "Scottish Gaelic",
    "nob": "Norwegian Bokmal",
    "vol": "Volap\u00fck",
    "mis": "Uncoded languages",
    "mul": "Multiple languages",
    "und": "Undetermined",
    "zxx": "No linguistic content",
    "mol": "Moldavian",
    "scc": "Serbian",
    "scr": "Croatian",
}

# Collective names that keep the word "languages": without it they would name something else
# ("Sign") or read as a single language.
KEEP_LANGUAGES_WORD = {"alg", "sgn"}

PARENTHESISED = re.compile(r"\s*\([^)]*\)")
LANGUAGES_SUFFIX = re.compile(r"\s+languages$", re.IGNORECASE)


def short_name(code, iso_name):
    if code in FIXED_NAMES:
        return FIXED_NAMES[code]
    name = iso_name.split(";")[0]
    name = PARENTHESISED.sub("", name).strip()
    if "," in name:
        # "Greek, Modern" -> "Modern Greek"; "Creoles and pidgins, French-based" ->
        # "French-based Creoles and pidgins".
        head, _, qualifier = name.partition(",")
        name = qualifier.strip() + " " + head.strip()
    if code not in KEEP_LANGUAGES_WORD:
        name = LANGUAGES_SUFFIX.sub("", name)
    name = " ".join(name.split())
    if not name:
        sys.exit(f"empty name for {code} from {iso_name!r}")
    return name


def iso_names(path):
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)["639-2"]
    names = {}
    for entry in entries:
        for key in ("alpha_3", "bibliographic"):
            code = entry.get(key)
            if code and len(code) == 3:
                names[code] = entry["name"]
    return names


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def table_lines(rows):
    return [f"    {{{c_string(code)}, {c_string(name)}}}," for code, name in rows]


def check_table(rows, expected_count, what):
    codes = [code for code, _ in rows]
    assert len(rows) == expected_count, f"{what}: {len(rows)} rows, expected {expected_count}"
    as_bytes = [code.encode("ascii") for code in codes]
    assert all(a < b for a, b in zip(as_bytes, as_bytes[1:])), f"{what}: not strictly sorted"
    assert all(name for _, name in rows), f"{what}: empty name"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--iso-codes", default=DEFAULT_ISO_FILE)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()

    names = iso_names(args.iso_codes)
    missing = [c for c in THREE_LETTER_CODES if c not in names and c not in FIXED_NAMES]
    if missing:
        sys.exit(f"codes without a name: {' '.join(missing)}")
    three = [(code, short_name(code, names.get(code, ""))) for code in THREE_LETTER_CODES]

    check_table(TWO_LETTER_ROWS, TWO_LETTER_COUNT, "two-letter table")
    check_table(three, THREE_LETTER_COUNT, "three-letter table")
    assert [c for c, _ in three] == THREE_LETTER_CODES

    out = [
        "// Generated by tools/gen_language_tables.py from iso-codes' iso_639-2.json; do not edit.",
        "// Both tables are sorted by code in byte order for KWLanguageNameForCode's binary search.",
        "",
        '#include "model/KWLanguageTables.h"',
        "",
        "#include <iterator>",
        "",
        "namespace {",
        "",
        "const KWLanguageRow kTwoLetterRows[] = {",
        *table_lines(TWO_LETTER_ROWS),
        "};",
        "",
        "const KWLanguageRow kThreeLetterRows[] = {",
        *table_lines(three),
        "};",
        "",
        f"static_assert(std::size(kTwoLetterRows) == {TWO_LETTER_COUNT});",
        f"static_assert(std::size(kThreeLetterRows) == {THREE_LETTER_COUNT});",
        "",
        "} // namespace",
        "",
        "std::span<const KWLanguageRow> KWTwoLetterLanguageRows()",
        "{",
        "    return kTwoLetterRows;",
        "}",
        "",
        "std::span<const KWLanguageRow> KWThreeLetterLanguageRows()",
        "{",
        "    return kThreeLetterRows;",
        "}",
        "",
    ]
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    print(f"wrote {args.output}: {len(TWO_LETTER_ROWS)} + {len(three)} rows")


if __name__ == "__main__":
    main()
