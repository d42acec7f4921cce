#include "convertAndProfile/encoder/KWMEncoder.h"

#include "convertAndProfile/encoder/KWArgvAssemblerTables.h"
#include "convertAndProfile/encoder/KWArgvBuilderRegistry.h"
#include "Utilities/KWFormat.h"
#include "Utilities/KWLog.h"
#include "platform/KWBundle.h"
#include "platform/KWFolderListing.h"
#include "platform/KWPropertyList.h"

#include <QtCore/QSet>
#include <QtCore/QVariantMap>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- The options record ----

static bool copyPath(char (&field)[MaxCharLength], const QString &path)
{
    const QByteArray bytes = path.toUtf8();
    std::memset(field, 0, sizeof field);
    if (bytes.size() >= MaxCharLength)
        return false;
    std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool KWConvertOptionsSetOutputDir(KWConvertOptions *options, const QString &path)
{
    return options && copyPath(options->outputDir, path);
}

bool KWConvertOptionsSetPassLogFile(KWConvertOptions *options, const QString &path)
{
    return options && copyPath(options->passLogFile, path);
}

// ---- The argument record ----

KWArgument *KWArgumentCreate()
{
    auto *argument = static_cast<KWArgument *>(std::calloc(1, sizeof(KWArgument)));
    if (!argument)
        return nullptr;
    for (char *&slot : argument->argv) {
        slot = static_cast<char *>(std::calloc(1, MaxCharLength));
        if (!slot) {
            KWArgumentDestroy(argument);
            return nullptr;
        }
    }
    return argument;
}

int KWArgumentDestroy(KWArgument *argument)
{
    if (!argument)
        return 0;
    for (char *&slot : argument->argv) {
        std::free(slot);
        slot = nullptr;
    }
    std::free(argument);
    return 0;
}

// The slot the next argument goes to, or -1 after marking the record refused.
static int nextSlot(KWArgument *argument, int64_t length)
{
    if (argument->refusal != KWArgumentRefusal::None)
        return -1;
    // argc stays below MaxArguNumber: at most MaxArguNumber - 1 arguments.
    if (argument->argc < 0 || argument->argc >= MaxArguNumber - 1) {
        argument->refusal = KWArgumentRefusal::TooManyArguments;
        argument->refusedSlot = argument->argc;
        argument->refusedLength = length;
        return -1;
    }
    if (length >= MaxCharLength) {
        argument->refusal = KWArgumentRefusal::ArgumentTooLong;
        argument->refusedSlot = argument->argc;
        argument->refusedLength = length;
        return -1;
    }
    return argument->argc;
}

static bool appendBytes(KWArgument *argument, const char *bytes, size_t length)
{
    if (!argument)
        return false;
    const int slot = nextSlot(argument, static_cast<int64_t>(length));
    if (slot < 0 || !argument->argv[slot])
        return false;
    std::memcpy(argument->argv[slot], bytes, length);
    std::memset(argument->argv[slot] + length, 0, MaxCharLength - length);
    argument->argc = slot + 1;
    return true;
}

bool KWArgumentAppend(KWArgument *argument, const char *text)
{
    if (!argument)
        return false;
    if (!text) {
        if (argument->refusal == KWArgumentRefusal::None) {
            argument->refusal = KWArgumentRefusal::NullArgument;
            argument->refusedSlot = argument->argc;
            argument->refusedLength = 0;
        }
        return false;
    }
    return appendBytes(argument, text, std::strlen(text));
}

bool KWArgumentAppendText(KWArgument *argument, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return appendBytes(argument, bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool KWArgumentAppendFormat(KWArgument *argument, const char *format, ...)
{
    if (!argument || !format)
        return KWArgumentAppend(argument, nullptr);
    va_list measure;
    va_start(measure, format);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return KWArgumentAppend(argument, nullptr);
    const int slot = nextSlot(argument, length);
    if (slot < 0 || !argument->argv[slot])
        return false;
    // The length was measured first, so this write fits its buffer.
    va_list write;
    va_start(write, format);
    std::vsnprintf(argument->argv[slot], MaxCharLength, format, write);
    va_end(write);
    argument->argc = slot + 1;
    return true;
}

bool KWArgumentIsRefused(const KWArgument *argument)
{
    return argument && argument->refusal != KWArgumentRefusal::None;
}

KWArgument *KWArgumentFinish(KWArgument *argument, const char *builderName)
{
    if (!argument || argument->refusal == KWArgumentRefusal::None)
        return argument;
    const char *builder = builderName ? builderName : "argument builder";
    switch (argument->refusal) {
    case KWArgumentRefusal::ArgumentTooLong:
        KWLog("%s: argument %d of %lld bytes refused (strlen(buf)<MaxCharLength)", builder,
              argument->refusedSlot, static_cast<long long>(argument->refusedLength));
        break;
    case KWArgumentRefusal::TooManyArguments:
        KWLog("%s: argument %d refused (argument->argc < MaxArguNumber)", builder, argument->refusedSlot);
        break;
    case KWArgumentRefusal::NullArgument:
    case KWArgumentRefusal::None:
        KWLog("%s: argument %d refused (no text)", builder, argument->refusedSlot);
        break;
    }
    KWArgumentDestroy(argument);
    return nullptr;
}

// The arguments in use, as far as the record can hold them.
static int usedCount(const KWArgument *argument)
{
    return qBound(0, argument->argc, MaxArguNumber - 1);
}

static QByteArray slotText(const KWArgument *argument, int i)
{
    const char *slot = argument->argv[i];
    return slot ? QByteArray(slot, static_cast<qsizetype>(qstrnlen(slot, MaxCharLength))) : QByteArray();
}

int KWArgumentLog(const KWArgument *argument)
{
    if (!argument) {
        KWLog("%@", QString::fromLatin1(kKWArgumentFailedMessage));
        return -1;
    }
    QByteArray line;
    for (int i = 0; i < usedCount(argument); ++i) {
        line += slotText(argument, i);
        line += ' ';
    }
    // An empty record still gets its (empty) entry.
    const QString text = QString::fromUtf8(line);
    KWLogText(text.isNull() ? QStringLiteral("") : text);
    return 0;
}

void KWArgumentPrint(const KWArgument *argument)
{
    if (!argument)
        return;
    static const QByteArray stars(82, '*');
    std::printf("%s\n", stars.constData());
    std::printf("argument count: %d\n", argument->argc);
    std::printf("\n");
    for (int i = 0; i < usedCount(argument); ++i)
        std::printf("%s ", slotText(argument, i).constData());
    std::printf("\n\n");
    std::printf("%s\n", stars.constData());
    std::fflush(stdout);
}

// ---- Frame rates ----

const KWFrameRateRow KWFrameRateTable[kKWFrameRateRowCount] = {
    {"12", "12"},
    {"15", "15"},
    {"23.97", "24000/1001"},
    {"23.976", "24000/1001"},
    {"24", "24"},
    {"25", "25"},
    {"29.97", "30000/1001"},
    {"29.976", "30000/1001"},
    {"30", "30"},
    {"59.97", "60000/1001"},
    {"59.976", "60000/1001"},
};

// The lookup works on a copy of this size; a longer rate is in no row.
static constexpr int kFrameRateCopySize = 16;
static constexpr int kDefaultFrameRateRow = 3;   // "23.976"

// The table's text for the rate, or null when it has no row for it.
static const char *frameRateRowFraction(const QString &rate)
{
    const QByteArray bytes = rate.toUtf8();
    if (bytes.size() >= kFrameRateCopySize)
        return nullptr;
    char copy[kFrameRateCopySize] = {};
    std::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
    size_t length = std::strlen(copy);
    if (std::strchr(copy, '.')) {
        while (length > 0 && copy[length - 1] == '0')
            copy[--length] = '\0';
        if (length > 0 && copy[length - 1] == '.')
            copy[--length] = '\0';
    }
    for (const KWFrameRateRow &row : KWFrameRateTable) {
        if (std::strcmp(row.rate, copy) == 0)
            return row.encoder;
    }
    return nullptr;
}

const char *KWFrameRateFraction(const QString &rate)
{
    const char *fraction = frameRateRowFraction(rate);
    return fraction ? fraction : KWFrameRateTable[kDefaultFrameRateRow].encoder;
}

double KWFrameRateValue(const QString &rate)
{
    const QStringList parts = rate.split(QLatin1Char('/'));
    if (parts.size() > 2)
        return 0;
    bool ok = false, okDenominator = true;
    const double numerator = parts.first().toDouble(&ok);
    const double denominator = parts.size() == 2 ? parts.last().toDouble(&okDenominator) : 1;
    const double value = ok && okDenominator && numerator > 0 && denominator > 0 ? numerator / denominator : 0;
    return std::isfinite(value) ? value : 0;
}

QString KWExactFrameRate(double fps)
{
    // A rate stated with three decimals is off its exact value by half a thousandth at most; the
    // whole rate N and the NTSC rate N x 1000/1001 lie N/1001 apart.
    constexpr double kStatedRounding = 0.0006;
    constexpr double kLeastRate = 0.001, kMostRate = 1000000;
    if (!std::isfinite(fps) || !(fps >= kLeastRate) || fps > kMostRate)
        return QString();
    const double whole = std::round(fps);
    if (whole > 0 && std::abs(fps - whole) < kStatedRounding)
        return KWFormat("%.0f", whole);
    const double ntsc = std::round(fps * 1001 / 1000);
    if (ntsc > 0 && std::abs(fps - ntsc * 1000 / 1001) < kStatedRounding)
        return KWFormat("%.0f000/1001", ntsc);
    QString text = KWFormat("%.3f", fps);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString KWExactFrameRateText(const QString &rate)
{
    if (const char *fraction = frameRateRowFraction(rate))
        return QString::fromLatin1(fraction);
    return KWExactFrameRate(KWFrameRateValue(rate));
}

// ---- Builder lookup ----

KWArgument *KWArgvAssemblerNotAvailable(const char *name)
{
    KWLog("%s: this output format is not available yet", name ? name : "(unnamed)");
    return nullptr;
}

KWArgvAssembler KWResolveDVDArgvAssemblerRow(const KWDVDArgvAssemblerRow &row)
{
    if (KWArgvAssembler builder = KWRegisteredArgvBuilder(row.entryFunction))
        return builder;
    return row.pending;
}

KWArgvAssembler KWResolveVideoArgvAssemblerRow(const KWVideoArgvAssemblerRow &row)
{
    if (KWArgvAssembler builder = KWRegisteredArgvBuilder(row.name))
        return builder;
    return row.pending;
}

KWArgvAssembler KWFindDVDArgvAssembler(const char *name)
{
    if (!name)
        return nullptr;
    for (const KWDVDArgvAssemblerRow &row : KWDVDArgvAssemblerTable) {
        if (std::strcmp(row.name, name) == 0)
            return KWResolveDVDArgvAssemblerRow(row);
    }
    return nullptr;
}

KWArgvAssembler KWFindAVEncoderArgvAssembler(const char *name)
{
    if (!name)
        return nullptr;
    for (const KWVideoArgvAssemblerRow &row : KWVideoArgvAssemblerTable) {
        if (std::strcmp(row.name, name) == 0)
            return KWResolveVideoArgvAssemblerRow(row);
    }
    return nullptr;
}

KWArgvAssembler KWFindArgvAssembler(const char *name)
{
    if (KWArgvAssembler builder = KWFindDVDArgvAssembler(name))
        return builder;
    return KWFindAVEncoderArgvAssembler(name);
}

// ---- Self-checks ----

static const QString kArgvAssemblerKey = QStringLiteral("ArgvAssembler");
static const QString kCategoryPrefix = QStringLiteral("Category");
static constexpr int kShortestBuilderName = 4;

static KWProfileAssemblerCheck checkProfiles(const QString &folder, const char *label,
                                             KWArgvAssembler (*find)(const char *))
{
    KWProfileAssemblerCheck result;
    QSet<QString> names;
    for (const KWFolderEntry &entry : KWListFolder(folder, KWListingOptions{false, false, false})) {
        if (entry.name.startsWith(kCategoryPrefix))
            continue;
        ++result.profileCount;
        const QVariant value = KWPropertyList::readFile(entry.path).toMap().value(kArgvAssemblerKey);
        const QString name = value.typeId() == QMetaType::QString ? value.toString() : QString();
        if (name.size() < kShortestBuilderName) {
            std::printf("Plist没有定义转换函数: %s\n", entry.name.toUtf8().constData());
            result.undefinedIn.append(entry.name);
            continue;
        }
        names.insert(name);
        if (!find(name.toUtf8().constData())) {
            std::printf("Code没有实现转换函数: %s\n", name.toUtf8().constData());
            if (!result.unresolved.contains(name))
                result.unresolved.append(name);
        }
    }
    result.functionCount = static_cast<int>(names.size());
    std::printf("%s:  总计%d个Profile, %d个函数, 检查%s\n", label, result.profileCount,
                result.functionCount, result.ok() ? "成功 ✅" : "失败 ❌");
    std::fflush(stdout);
    return result;
}

KWProfileAssemblerCheck KWCheckDVDProfileAssemblers(const QString &folder)
{
    const QString path = folder.isEmpty() ? KWBundleResourcePath(QStringLiteral("configFiles/Profiles/DVD")) : folder;
    return checkProfiles(path, "DVD", KWFindDVDArgvAssembler);
}

KWProfileAssemblerCheck KWCheckAVEncoderProfileAssemblers(const QString &folder)
{
    const QString path = folder.isEmpty() ? KWBundleResourcePath(QStringLiteral("configFiles/Profiles/Video")) : folder;
    return checkProfiles(path, "Video", KWFindAVEncoderArgvAssembler);
}

QStringList KWCheckArgvAssemblerTables()
{
    QStringList problems;
    QMap<QByteArray, const KWDVDArgvAssemblerRow *> dvdNames;
    QSet<QByteArray> entryFunctions;
    for (int i = 0; i < kKWDVDArgvAssemblerRowCount; ++i) {
        const KWDVDArgvAssemblerRow &row = KWDVDArgvAssemblerTable[i];
        if (row.row != i + 1)
            problems.append(QStringLiteral("DVD table: position %1 is numbered %2").arg(i + 1).arg(row.row));
        if (!row.name || !*row.name || !row.entryFunction || !*row.entryFunction || !row.pending) {
            problems.append(QStringLiteral("DVD table: row %1 is incomplete").arg(i + 1));
            continue;
        }
        entryFunctions.insert(row.entryFunction);
        if (const KWDVDArgvAssemblerRow *first = dvdNames.value(row.name)) {
            const bool same = std::strcmp(first->entryFunction, row.entryFunction) == 0
                && std::strcmp(first->builder, row.builder) == 0 && std::strcmp(first->via, row.via) == 0
                && std::strcmp(first->kind, row.kind) == 0 && first->pending == row.pending;
            if (!same)
                problems.append(QStringLiteral("DVD table: row %1 repeats the name %2 of row %3 with other data")
                                    .arg(row.row).arg(QString::fromUtf8(row.name)).arg(first->row));
        } else {
            dvdNames.insert(row.name, &row);
        }
    }

    QSet<QByteArray> videoNames;
    for (int i = 0; i < kKWVideoArgvAssemblerRowCount; ++i) {
        const KWVideoArgvAssemblerRow &row = KWVideoArgvAssemblerTable[i];
        if (row.row != i + 1)
            problems.append(QStringLiteral("Video table: position %1 is numbered %2").arg(i + 1).arg(row.row));
        if (!row.name || !*row.name || !row.pending) {
            problems.append(QStringLiteral("Video table: row %1 is incomplete").arg(i + 1));
            continue;
        }
        if (videoNames.contains(row.name))
            problems.append(QStringLiteral("Video table: row %1 repeats the name %2").arg(row.row).arg(QString::fromUtf8(row.name)));
        videoNames.insert(row.name);
        if (dvdNames.contains(row.name))
            problems.append(QStringLiteral("Video table: row %1 (%2) is hidden by the DVD table")
                                .arg(row.row).arg(QString::fromUtf8(row.name)));
    }

    QSet<QByteArray> bound;
    for (const KWArgvBuilderBinding &binding : KWArgvBuilderBindings()) {
        const QByteArray function = binding.function ? QByteArray(binding.function) : QByteArray();
        if (function.isEmpty() || !binding.builder) {
            problems.append(QStringLiteral("Registry: an incomplete binding (%1)").arg(QString::fromUtf8(function)));
            continue;
        }
        if (!entryFunctions.contains(function) && !videoNames.contains(function))
            problems.append(QStringLiteral("Registry: %1 is the entry of no row").arg(QString::fromUtf8(function)));
        if (bound.contains(function))
            problems.append(QStringLiteral("Registry: %1 is bound twice").arg(QString::fromUtf8(function)));
        bound.insert(function);
    }
    return problems;
}
