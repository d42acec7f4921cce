#pragma once
// One photo of a slideshow, or a folder holding photos, with what the photo file tells about
// itself: the date it was taken and the GPS position (EXIF, read with libexiv2), its pixel size
// and its file size. Also the rules that order photos in a slideshow.

#include "model/KWGPS.h"
#include "model/KWImageNodeDelegate.h"

#include <QtCore/QDateTime>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

enum KWImageNodeType : int {
    kKWImageNodePhoto = 0,
    kKWImageNodeFolder = 1,
};

// Sort keys of the photo tree (the slideshow setting's sortby).
enum KWImageNodeSortKey : int {
    kKWImageNodeSortByName = 100,
    kKWImageNodeSortBySize = 101,
    kKWImageNodeSortByDate = 102,
    kKWImageNodeSortByGPS = 103,
};
// Sort direction (the slideshow setting's ascOrDesc): 0 or less is ascending, above 0
// descending. These are the values the program itself writes.
inline constexpr int kKWImageNodeOrderAscending = -1;
inline constexpr int kKWImageNodeOrderDescending = 1;
inline constexpr bool KWImageNodeOrderIsDescending(int direction) { return direction > 0; }

// A photo whose pixel width or height, cut to a whole number, is above this is left out of a
// slideshow: the renderer cannot take it.
inline constexpr int kKWMaxPhotoDimension = 8191;
bool KWIsPhotoResolutionAcceptable(const QSizeF &resolution);
// The file name extensions a slideshow takes, lower case.
QStringList KWPhotoExtensions();
// Whether the path's extension, lowercased, is one of KWPhotoExtensions().
bool KWIsPhotoFile(const QString &path);

// Text format of the EXIF date taken.
inline const QString kKWExifDateFormat = QStringLiteral("yyyy:MM:dd HH:mm:ss");

class KWImageNode : public KWImageNodeDelegate {
public:
    // A photo node (type 0) with nothing filled.
    KWImageNode() = default;
    // A folder node (type 1) for the path, with no photos yet.
    static std::shared_ptr<KWImageNode> folderNodeWithPath(const QString &path);
    // A photo node for the file with its GPS position, pixel size, date taken and file size.
    // A file that cannot be read as a picture gives a node with only its path. A value that
    // cannot be read stays empty; the reason goes to standard error.
    static std::shared_ptr<KWImageNode> imageNodeWithContentOfPath(const QString &path);

    // "Folder->: path, date, size Mb" or "File->: ..." (the size is in bytes).
    QString description() const;

    QString path() const { return m_path; }
    void setPath(const QString &v) { m_path = v; }
    // When the photo was taken; invalid when unknown.
    QDateTime createDate() const { return m_createDate; }
    void setCreateDate(const QDateTime &v) { m_createDate = v; }
    // File size in bytes; 0 when it cannot be read.
    qint64 size() const { return m_size; }
    void setSize(qint64 v) { m_size = v; }
    // Pixel width and height; 0 x 0 when they cannot be read.
    QSizeF resolution() const { return m_resolution; }
    void setResolution(const QSizeF &v) { m_resolution = v; }
    // Null when the photo has no position.
    std::shared_ptr<KWGPS> gps() const { return m_gps; }
    void setGps(const std::shared_ptr<KWGPS> &v) { m_gps = v; }
    // Not filled by the program.
    QString mimeType() const { return m_mimeType; }
    void setMimeType(const QString &v) { m_mimeType = v; }
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    bool isFolder() const { return m_type == kKWImageNodeFolder; }

    // A folder's photos; always empty for a photo.
    KWImageNodeList &imageNodes() override { return m_imageNodes; }
    const KWImageNodeList &imageNodes() const override { return m_imageNodes; }
    void setImageNodes(const KWImageNodeList &nodes) override { m_imageNodes = nodes; }

private:
    QString m_path;
    QDateTime m_createDate;
    qint64 m_size = 0;
    QSizeF m_resolution{0, 0};
    std::shared_ptr<KWGPS> m_gps;
    QString m_mimeType;
    int m_type = kKWImageNodePhoto;
    KWImageNodeList m_imageNodes;
};

// -1, 0 or 1 for two nodes under a sort key and direction: two folders are equal; by name the
// last path components (case-sensitive, code unit order); by size the smaller first; by date
// or position the one without a value first, two without are equal; any other key: equal.
// A direction above 0 reverses the outcome.
int KWCompareImageNodes(const KWImageNode &a, const KWImageNode &b, int key, int direction);
// Sorts the nodes and the photos of every folder among them, keeping nodes that compare equal
// in their previous order.
void KWSortImageNodes(KWImageNodeList &nodes, int key, int direction);
