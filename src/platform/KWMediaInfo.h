#pragma once
// libmediainfo, loaded at run time through its dynamic-loading interface (libmediainfo.so.0).
//
// The library is loaded once per process, on first use, from any thread. Every handle gets the
// "Legacy" option (without it "Codec", "Codec/String" and "Codec/CC" read empty). Calls into
// the library run under a UTF-8 character locale on the calling thread only, so non-ASCII paths
// and tags convert correctly whatever the process locale is, and nothing else is affected.
//
// open() refuses anything that is not a regular file (after following symbolic links) before
// the library sees the path: a FIFO would block the caller, a folder would be scanned whole.

#include <QtCore/QString>

#include <cstddef>

// What probing reads: the texts of one opened file. KWMediaInfo is the real one; tests supply
// their own.
class KWMediaInfoSource {
public:
    enum StreamKind { General = 0, Video = 1, Audio = 2, Text = 3 };

    virtual ~KWMediaInfoSource() = default;
    // Number of streams of the kind in the file.
    virtual size_t count(StreamKind kind) const = 0;
    // The text of a parameter ("Width", "Codec/CC", ...) of stream `number` of the kind, as
    // UTF-8; empty when the parameter or the stream is absent.
    virtual QString get(StreamKind kind, size_t number, const char *parameter) const = 0;
};

class KWMediaInfo final : public KWMediaInfoSource {
public:
    // The library's file name; tests may load another name to see a missing library.
    static constexpr char kDefaultLibraryName[] = "libmediainfo.so.0";

    // Loads the library once (thread-safe); false when it cannot be loaded. The first failure
    // is logged with the loader's message.
    static bool isLibraryAvailable();
    // Why the library is not available; empty when it is.
    static QString libraryError();

    // A handle with the Legacy option set; invalid when the library is missing.
    KWMediaInfo();
    ~KWMediaInfo() override;
    KWMediaInfo(const KWMediaInfo &) = delete;
    KWMediaInfo &operator=(const KWMediaInfo &) = delete;

    bool isValid() const { return m_handle != nullptr; }

    // Opens the file: the number of files opened (0: failure). Non-regular files, missing files
    // and broken links give 0 without the library ever seeing the path.
    size_t open(const QString &path);

    size_t count(StreamKind kind) const override;
    QString get(StreamKind kind, size_t number, const char *parameter) const override;

    // Forgets the loaded library and loads `libraryName` at the next use. For tests only, while
    // no handle exists.
    static void reloadLibraryForTesting(const char *libraryName);

    struct Api;

private:
    const Api *m_api = nullptr;
    void *m_handle = nullptr;
};

// True for a path that exists as a regular file once symbolic links are followed. Never opens
// the path (stat only), so it never blocks on a FIFO.
bool KWIsRegularFile(const QString &path);
