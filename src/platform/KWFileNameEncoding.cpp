/*
 * Checks file name bytes against UTF-8 one sequence at a time. The validity test and the log text
 * walk a name with the same sequence check, so they agree on which bytes are bad. The path test
 * works on an already decoded name and has to ask the file system instead.
 */
#include "platform/KWFileNameEncoding.h"

#include <QtCore/QFile>

#include <sys/stat.h>

namespace {

// The length of the valid UTF-8 sequence that starts at `at`; 0 when none does (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a code point past U+10FFFF).
int sequenceLength(const QByteArray &bytes, qsizetype at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0;
    // C0 and C1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        code = (code << 6) | (next & 0x3Fu);
    }
    if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)))
        return 0;
    if (length == 4 && (code < 0x10000 || code > 0x10FFFF))
        return 0;
    return length;
}

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

bool KWIsValidUTF8FileName(const QByteArray &name)
{
    for (qsizetype at = 0; at < name.size();) {
        const int length = sequenceLength(name, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

QString KWFileNameBytesForLog(const QByteArray &name)
{
    QString shown;
    for (qsizetype at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        const int length = sequenceLength(name, at);
        if (length == 0 || isControl(byte)) {
            shown += QString::asprintf("\\x%02X", uint(byte));
            // Steps one byte only, so the bytes after a bad one are judged afresh: E2 82 41 shows
            // as \xE2\x82A.
            ++at;
        } else {
            shown += QString::fromUtf8(name.constData() + at, length);
            at += length;
        }
    }
    return shown;
}

bool KWPathLostInvalidUTF8(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    struct stat info;
    // A name may really contain U+FFFD, so only a failed lookup counts as lost; lstat lets a
    // broken link count as present.
    return lstat(QFile::encodeName(path).constData(), &info) != 0;
}
