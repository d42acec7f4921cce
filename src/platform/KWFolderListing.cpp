#include "platform/KWFolderListing.h"

#include "Utilities/KWLog.h"
#include "platform/KWFileNameEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RawEntry {
    QByteArray name;   // as the file system holds it
    KWFolderEntry::Type type = KWFolderEntry::File;
    qint64 size = 0;
};

// Owns a directory stream; closing it also closes the descriptor it was opened from.
class DirectoryStream {
public:
    explicit DirectoryStream(int fd)
        : m_dir(fd >= 0 ? fdopendir(fd) : nullptr)
    {
        if (fd >= 0 && !m_dir)
            close(fd);
    }
    ~DirectoryStream()
    {
        if (m_dir)
            closedir(m_dir);
    }
    DirectoryStream(const DirectoryStream &) = delete;
    DirectoryStream &operator=(const DirectoryStream &) = delete;

    DIR *get() const { return m_dir; }
    int fd() const { return dirfd(m_dir); }

private:
    DIR *m_dir;
};

// Classifies one name of an open folder with fstatat (never open(), which would block on a
// FIFO). Returns false for what the listing leaves out: devices, FIFOs, sockets, symbolic links
// to anything but a regular file, broken links.
bool classify(int folderFd, const char *name, RawEntry *entry)
{
    struct stat info;
    if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(info.st_mode)) {
        if (fstatat(folderFd, name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    if (S_ISREG(info.st_mode)) {
        entry->type = KWFolderEntry::File;
        entry->size = qint64(info.st_size);
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        entry->type = KWFolderEntry::Folder;
        return true;
    }
    return false;
}

std::vector<RawEntry> readEntries(int folderFd, bool includeHidden)
{
    std::vector<RawEntry> entries;
    DirectoryStream stream(dup(folderFd));
    if (!stream.get())
        return entries;
    rewinddir(stream.get());
    while (const dirent *item = readdir(stream.get())) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        if (!includeHidden && name.startsWith('.'))
            continue;
        RawEntry entry;
        entry.name = name;
        if (classify(folderFd, item->d_name, &entry))
            entries.push_back(std::move(entry));
    }
    // Byte order of the names, whatever the locale or the order readdir gave.
    std::sort(entries.begin(), entries.end(),
              [](const RawEntry &a, const RawEntry &b) { return a.name < b.name; });
    return entries;
}

QString childPath(const QString &folder, const QByteArray &name)
{
    const QString decoded = QFile::decodeName(name);
    return folder.endsWith(QLatin1Char('/')) ? folder + decoded : folder + QLatin1Char('/') + decoded;
}

void listInto(int folderFd, const QString &folderPath, const KWListingOptions &options,
              QList<KWFolderEntry> *result)
{
    for (const RawEntry &raw : readEntries(folderFd, options.includeHidden)) {
        if (!KWIsValidUTF8FileName(raw.name)) {
            // Decoded, the name would name nothing: it is reported with its bytes and left out.
            QByteArray rawPath = QFile::encodeName(folderPath);
            if (!rawPath.endsWith('/'))
                rawPath += '/';
            rawPath += raw.name;
            KWLog("Skipped %@: %@.", KWFileNameBytesForLog(rawPath), kKWInvalidUTF8FileName);
            continue;
        }
        KWFolderEntry entry;
        entry.name = QFile::decodeName(raw.name);
        entry.path = childPath(folderPath, raw.name);
        entry.type = raw.type;
        entry.size = raw.type == KWFolderEntry::File ? raw.size : 0;
        if (raw.type == KWFolderEntry::File || options.includeFolders)
            result->append(entry);
        if (raw.type != KWFolderEntry::Folder || !options.recursive)
            continue;
        // O_NOFOLLOW: a folder swapped for a link since it was classified is not entered.
        const int childFd = openat(folderFd, raw.name.constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0)
            continue;
        listInto(childFd, entry.path, options, result);
        close(childFd);
    }
}

} // namespace

QList<KWFolderEntry> KWListFolder(const QString &folder, const KWListingOptions &options)
{
    QList<KWFolderEntry> result;
    if (folder.isEmpty())
        return result;
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const int fd = open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (KWPathLostInvalidUTF8(root))
            KWLog("Cannot list %@: %@.", root, kKWInvalidUTF8FileName);
        return result;
    }
    listInto(fd, root, options, &result);
    close(fd);
    return result;
}
