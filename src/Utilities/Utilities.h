#pragma once
// Helpers that every part of the program shares: file types, system facts, paths, images, text,
// numbers and dates, system actions and the web.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

class QPainter;

using KWImage = QImage;

// ---- File types and system facts ----
QStringList KWSupportedVideoExtensions();              // the 61 accepted video extensions, in order
QVariantMap KWSupportedVideoExtensionTable();          // extension -> itself
bool KWIsSupportedVideoFile(const QString &path);      // on the lowercased extension
QStringList KWWatermarkImageTypes();
bool KWIsImageExtension(const QString &extension);
int KWProcessorCount();                                // online processors; 1 when unknown
int KWIs64BitCapable();
int KWSystemVersion();                                 // 0x1080: every feature gated on a newer system is on
QString KWBundleName();                                // CFBundleName of Contents/Info.plist; "" when missing
QString KWBundleShortVersion();                        // CFBundleShortVersionString; "0.0.0" when missing
QString KWPreferredLanguageCode();
QString KWLogReportTitle();
QString KWContactTitle();

// ---- Paths and files ----
// Creates the folder and its missing parents; false when anything already exists at the path,
// else whether the creation worked. A null or empty path gives false.
bool KWCreateDirectory(const QString &dir);
// Why no file can be written in the folder: the system's reason when a new file cannot be made
// in it, or cannot take probeBytes bytes (a full disk), else an empty string. The probe file is
// removed again.
QString KWFolderWriteProblem(const QString &folder, qint64 probeBytes = 0);
// The first candidate path that does not exist: "folder/name" for counter <= 0, else
// "folder/base (counter).ext", counting up, the base cut (KWFittedFileName) where the number
// would carry the name past the folder's limit. A null or empty folder gives a null path.
QString KWUniquePath(const QString &folder, const QString &name, int counter);
// The longest start of the text whose UTF-8 takes at most maxBytes: cut between characters, never
// inside one nor between the halves of a surrogate pair. Null stays null.
QString KWLeftUTF8Bytes(const QString &text, qsizetype maxBytes);
// The most bytes a file name may take in the folder: its file system's limit (NAME_MAX as
// pathconf gives it), 255 where the folder cannot tell.
qsizetype KWFileNameByteLimit(const QString &folder);
// stem + tail as one file name of at most limitBytes of UTF-8: the stem cut (KWLeftUTF8Bytes) as
// far as the tail needs, whole when the name fits.
QString KWFittedFileName(const QString &stem, const QString &tail, qsizetype limitBytes);
// The moment as the dated names of recordings and slideshows show it: "2026-03-04 at PM
// 03.06.07", hours 01 to 12 after the locale's morning or afternoon marker, dots, never colons.
QString KWDatedNameStamp(const QDateTime &moment);
// Opens a folder in the file manager (a file is revealed in its folder); nothing when the path
// does not exist.
void KWOpenInFinder(const QString &path);
QString KWUserApplicationSupportFolder();
bool KWHasVideoTSFolder(const QString &path);

// ---- Images ----
// A copy in the 32-bit premultiplied ARGB layout the drawing helpers work in; null for null.
QImage KWCGImageFromImage(const QImage &image);
// Black picture of width x height with the text in red bold 60-point type centred, or, without
// text, the program's emblem centred.
KWImage KWPlaceholderThumbnail(int width, int height, const QString &text);
KWImage KWCompositeImageCentered(const KWImage &background, const KWImage &overlay);
// A thumbnail of a picture file at most width x height (aspect kept); null when the file cannot
// be read as a picture.
KWImage ThumbnailOfImage(const QString &pathOrFileUrl, int width, int height);
// The file's first image turned upright by its EXIF orientation; one larger than the box is
// decoded scaled down to fit it, proportions kept. A format the reader decodes whole before
// scaling is read with the allocation limit raised, one such photo at a time, up to 120 million
// pixels. Null when the file cannot be read.
QImage KWReadImageWithin(const QString &path, const QSize &box);
KWImage KWGlossImage(const KWImage &image);
void KWDrawGloss(QPainter &painter, int width, int height);
// Fits a source size into a box keeping the source's aspect, truncating to whole pixels. A zero
// or negative source or box side gives the box (clamped at 0).
QSize KWAspectFitSize(float sourceWidth, float sourceHeight, float boxWidth, float boxHeight);

// ---- Text, numbers and dates ----
QString KWFormatDuration(long long seconds);           // "HH:MM:SS", sign dropped
// 1 when a is newer than b, -1 when older, 0 when equal; dotted numbers compared component by
// component, a missing component counting as 0 ("3.0" > "2.9.9", "1.2" == "1.2.0").
int KWCompareVersions(const QString &a, const QString &b);
QDateTime KWDateFromComponents(int year, int month, int day, int hour, int minute, int second);
double KWTimeIntervalSinceDate(const QDateTime &date, const QDateTime &reference);
void KWDateDifference(const QDateTime &from, const QDateTime &to, int *years, int *months,
                      int *days, int *hours, int *minutes, int *seconds);
QString KWDataMD5(const QByteArray &data);             // 32 lowercase hexadecimal characters

// ---- System actions and the web ----
constexpr unsigned KWFourCharCode(const char (&code)[5])
{
    return (unsigned(static_cast<unsigned char>(code[0])) << 24) | (unsigned(static_cast<unsigned char>(code[1])) << 16)
         | (unsigned(static_cast<unsigned char>(code[2])) << 8) | unsigned(static_cast<unsigned char>(code[3]));
}
inline constexpr unsigned kKWEventShutDown = KWFourCharCode("shut");
inline constexpr unsigned kKWEventRestart = KWFourCharCode("rest");
inline constexpr unsigned kKWEventLogOut = KWFourCharCode("rlgo");
int KWSendSystemEvent(unsigned eventIdentifier);       // 0 when the desktop accepted the request
void KWShutDownComputer();
void KWRestartComputer();
void KWLogOutUser();
void KWOpenURLInBrowser(const QString &address);
void KWOpenOnlineGuide();

// Defaults key of the online guide's address, and its default.
inline const QString kKWOnlineGuideURLKey = QStringLiteral("KWOnlineGuideURL");
inline const QString kKWOnlineGuideDefaultURL = QStringLiteral("https://www.quorvane.com/velmora/guide.html");
// Campaign tag that the browser helper appends to the product's pages.
inline const QString kKWCampaignTag = QStringLiteral("vrlumenclip4");
