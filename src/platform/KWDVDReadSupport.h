#pragma once
// libdvdread plumbing shared by the DVD structure reader and the title reader: a quiet open,
// owning handles, and the decoding of the IFO's packed fields.

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <QtCore/QString>

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

namespace KWDVDRead {

inline void dropLibraryMessage(void *, dvd_logger_level_t, const char *, va_list) {}
inline const dvd_logger_cb kSilentLogger = {dropLibraryMessage};

struct DiscCloser {
    void operator()(dvd_reader_t *disc) const { DVDClose(disc); }
};
struct IfoCloser {
    void operator()(ifo_handle_t *ifo) const { ifoClose(ifo); }
};
struct FileCloser {
    void operator()(dvd_file_t *file) const { DVDCloseFile(file); }
};
using DiscHandle = std::unique_ptr<dvd_reader_t, DiscCloser>;
using IfoHandle = std::unique_ptr<ifo_handle_t, IfoCloser>;
using FileHandle = std::unique_ptr<dvd_file_t, FileCloser>;

// Opens a disc, a VIDEO_TS folder (or its parent) or an image without the library's own
// messages on the console; null when it cannot be read.
inline dvd_reader_t *openQuietly(const QString &path)
{
    const QByteArray encoded = path.toUtf8();
    return DVDOpen2(nullptr, &kSilentLogger, encoded.constData());
}

inline int fromBCD(uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0f);
}

// A language code stored as two bytes, first letter in the high byte; printable ASCII only.
inline std::string languageCode(uint16_t stored)
{
    std::string code;
    for (const int shift : {8, 0}) {
        const char c = char((stored >> shift) & 0xff);
        if (c >= 0x20 && c < 0x7f)
            code += c;
    }
    return code;
}

} // namespace KWDVDRead
