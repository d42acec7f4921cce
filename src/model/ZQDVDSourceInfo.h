#pragma once
// Where a DVD comes from (a mounted disc, a VIDEO_TS folder on disk or an ISO image) and the path
// the preview player and the DVD argument builders open for it.

#include <QtCore/QString>

#include <memory>

enum ZQDVDSourceType : int {
    kZQDVDSourceNone = 0,
    kZQDVDSourceDisc = 1,
    kZQDVDSourceFolder = 2,
    kZQDVDSourceImage = 3,
};

class ZQDVDSourceInfo {
public:
    virtual ~ZQDVDSourceInfo() = default;

    // Every field zero or null.
    static std::shared_ptr<ZQDVDSourceInfo> sourceInfo();
    // A folder or ISO image the user chose: type 3 when the extension is "iso" in any case, else
    // 2; the name is the last path component, without ".iso" for an image (a folder's name is
    // kept whole: "Backup.2009" stays). No device path.
    static std::shared_ptr<ZQDVDSourceInfo> sourceInfoWithPath(const QString &path);

    // The device for a disc, the VIDEO_TS folder inside path for a folder, path for an image,
    // "" for anything else.
    QString playbackPath() const;

    int sourceType() const { return m_sourceType; }
    void setSourceType(int v) { m_sourceType = v; }
    // A disc's position in the mount table, from 0; nothing reads it.
    int discNumber() const { return m_discNumber; }
    void setDiscNumber(int v) { m_discNumber = v; }
    // A disc's block device (for example /dev/sr0); null for folders and images.
    QString devicePath() const { return m_devicePath; }
    void setDevicePath(const QString &v) { m_devicePath = v; }
    // Display name: the disc's volume name, else the last path component (an image's without
    // ".iso").
    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    // A disc's mount point, the folder that holds (or is) VIDEO_TS, or the ISO file.
    QString path() const { return m_path; }
    void setPath(const QString &v) { m_path = v; }

private:
    int m_sourceType = kZQDVDSourceNone;
    int m_discNumber = 0;
    QString m_devicePath;
    QString m_name;
    QString m_path;
};
