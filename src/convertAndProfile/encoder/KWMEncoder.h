#pragma once
// The contract between the conversion manager and the argument builders: the argument record a
// builder fills, the options record of one pass, the builder signature, the frame-rate table and
// the lookup of a builder by a profile's "ArgvAssembler" name.
//
// Plain functions over fixed records. A builder never writes past a slot buffer or the slot
// table: it appends with the KWArgumentAppend functions, which refuse an argument of
// MaxCharLength bytes or more and a 128th argument, and ends with KWArgumentFinish, which turns a
// refused record into no record (the item then fails; the run goes on).

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <cstdint>

class ZQBasicMediaNode;

inline constexpr int MaxCharLength = 2048;   // bytes per argument, the terminating zero included
inline constexpr int MaxArguNumber = 128;    // slots; argc stays below it

// Why the append functions refused an argument; the first refusal is kept.
enum class KWArgumentRefusal : int32_t {
    None = 0,
    ArgumentTooLong = 1,    // "strlen(buf)<MaxCharLength"
    TooManyArguments = 2,   // "argument->argc < MaxArguNumber"
    NullArgument = 3,       // a null text was appended
};

struct KWArgument {
    int32_t duration;              // seconds of source the pass converts; 0 = the whole source
    int32_t argc;                  // arguments in use, counted from slot 0
    char *argv[MaxArguNumber];     // each slot owns a zero-filled buffer of MaxCharLength bytes
    // Filled by the append functions when they refuse an argument; KWArgumentFinish reads it.
    KWArgumentRefusal refusal;
    int32_t refusedSlot;           // the slot the refused argument was meant for
    int64_t refusedLength;         // its length in bytes (without the terminating zero)
};

// The options record of one pass, passed by value to every builder.
struct KWConvertOptions {
    uint8_t useDVDNav;                 // 0 or 1: address DVD titles as "dvdnav://"
    uint8_t deinterlace;               // 0 or 1
    uint8_t safeModeArgs;              // 0 or 1
    uint8_t safeModeEngine;            // 0 or 1
    uint8_t highQuality;               // 0 or 1
    int32_t threads;                   // encoder threads
    char outputDir[MaxCharLength];     // UTF-8, zero-terminated
    uint8_t twoPass;                   // 0 or 1
    int32_t passIndex;                 // 0 first pass, 1 second; meaningful only with twoPass
    char passLogFile[MaxCharLength];   // UTF-8, zero-terminated; meaningful only with twoPass
};
static_assert(sizeof(KWConvertOptions) == 4116, "the options record has a fixed layout");

// Copies a path into outputDir / passLogFile. A path that does not fit (MaxCharLength bytes of
// UTF-8 or more) leaves the field empty and gives false.
bool KWConvertOptionsSetOutputDir(KWConvertOptions *options, const QString &path);
bool KWConvertOptionsSetPassLogFile(KWConvertOptions *options, const QString &path);

// A builder: (media item, title index, options) -> a new record, or nullptr when it cannot
// assemble a command line. File items get index 0, DVD titles their position in the DVD item's
// titles, a merged DVD group -1.
using KWArgvAssembler = KWArgument *(*)(ZQBasicMediaNode *item, int titleIndex, KWConvertOptions options);

// ---- The argument record ----

// A zero-filled record whose 128 slots each own a zero-filled buffer; nullptr when memory runs out.
KWArgument *KWArgumentCreate();
// Releases every slot buffer and the record; always 0. Nothing for nullptr.
int KWArgumentDestroy(KWArgument *argument);

// Appends one argument into the next free slot. Refused (false, nothing written, the record
// marked refused) when the text is MaxCharLength bytes or longer, when the record already holds
// MaxArguNumber - 1 arguments, when the text is null, or once the record was refused before.
bool KWArgumentAppend(KWArgument *argument, const char *text);
bool KWArgumentAppendText(KWArgument *argument, const QString &text);   // as UTF-8
bool KWArgumentAppendFormat(KWArgument *argument, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

bool KWArgumentIsRefused(const KWArgument *argument);
// The last step of every builder: the record itself, or, when an argument was refused, nullptr
// after logging "<builder>: <what was refused> (<the limit>)" and releasing the record.
KWArgument *KWArgumentFinish(KWArgument *argument, const char *builderName);

// Logs the first argc arguments, each followed by one blank, as one entry. A null record logs
// kKWArgumentFailedMessage and gives -1, so that the caller fails the item; otherwise 0.
int KWArgumentLog(const KWArgument *argument);
inline constexpr const char *kKWArgumentFailedMessage = "construc arguments failed, exit....";
// Prints the record to standard output between two lines of asterisks; nothing for null.
void KWArgumentPrint(const KWArgument *argument);

// ---- Frame rates ----

struct KWFrameRateRow {
    const char *rate;      // a profile's or a probe's frame-rate text
    const char *encoder;   // the rate text given to the encoders
};
inline constexpr int kKWFrameRateRowCount = 11;
extern const KWFrameRateRow KWFrameRateTable[kKWFrameRateRowCount];

// The encoder text for a rate: trailing zeros after a point (and then a bare point) dropped,
// looked up in KWFrameRateTable; any other rate, and a text of 16 bytes or more, gives the
// text for 23.976 ("24000/1001"). The result is constant text of the table.
const char *KWFrameRateFraction(const QString &rate);

// A rate text as a number: "25", "29.970", "30000/1001"; 0 for what is not a rate above 0.
double KWFrameRateValue(const QString &rate);
// The exact encoder text of a measured or stated rate, for the parts of a merge, which are joined
// without a new encode and must all be laid on one grid: a whole rate as "N" ("50", "60"), the
// NTSC rates (N x 1000/1001) as "N000/1001" ("30000/1001", "60000/1001"), both within the
// rounding of a three-decimal text ("59.940"); any other as its value with three decimals at
// most ("12.5"). Null for what is not a finite rate above 0.
QString KWExactFrameRate(double fps);
// The exact encoder text of a rate text: a rate of KWFrameRateTable as the table gives it, any
// other as KWExactFrameRate of its value ("50.000" gives "50", "60000/1001" stays). Null for a
// text that is no rate.
QString KWExactFrameRateText(const QString &rate);

// ---- Builder lookup ----

// The first row of KWDVDArgvAssemblerTable named exactly so, else nullptr.
KWArgvAssembler KWFindDVDArgvAssembler(const char *name);
// The first row of KWVideoArgvAssemblerTable named exactly so, else nullptr.
KWArgvAssembler KWFindAVEncoderArgvAssembler(const char *name);
// The DVD table first, then the video table; nullptr when neither has the name.
KWArgvAssembler KWFindArgvAssembler(const char *name);

// ---- Self-checks for the maintainers ----

struct KWProfileAssemblerCheck {
    int profileCount = 0;        // profiles read
    int functionCount = 0;       // distinct builder names among them
    QStringList undefinedIn;     // profile files whose "ArgvAssembler" has at most 3 characters
    QStringList unresolved;      // builder names that the table lacks
    bool ok() const { return undefinedIn.isEmpty() && unresolved.isEmpty(); }
};

// Read every profile of the folder (default: the application folder's
// Contents/Resources/configFiles/Profiles/DVD or .../Video; names beginning with "Category"
// skipped), check that its "ArgvAssembler" names a row of the DVD or of the video table, print
// one line per problem and a summary to standard output, and return the findings.
KWProfileAssemblerCheck KWCheckDVDProfileAssemblers(const QString &folder = QString());
KWProfileAssemblerCheck KWCheckAVEncoderProfileAssemblers(const QString &folder = QString());

// Consistency of the two tables and of the registered builders: rows numbered in order, names
// that are not empty, a name repeated only by an identical row, no name in both tables, every
// registered function an entry of a row and registered once. One text per problem; empty when
// all holds.
QStringList KWCheckArgvAssemblerTables();
