#pragma once
// One downloadable video stream of an analysed page: its container and codec, its size (the
// stream plus the page's best audio stream) and its addresses (one per part of a split video).

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>

class KWYoutubeVideoSegment {
public:
    KWYoutubeVideoSegment() = default;

    int videoURLCount() const { return int(m_videoURLs.size()); }
    // A new segment with the same values.
    std::shared_ptr<KWYoutubeVideoSegment> copy() const;
    // "720P 10.00mb": the resolution and the size in MiB.
    QString description() const;
    // A size in bytes as MiB with the given decimals followed by the unit ("10.00 M"), or "N/A"
    // when it is not known (0: the server told no believable length), as an unknown resolution
    // shows; "0.00 M" would read as an empty video.
    static QString megabytesText(double bytes, int decimals, const char *unit = "");

    QString containerFormat() const { return m_containerFormat; }
    void setContainerFormat(const QString &v) { m_containerFormat = v; }
    QString videoFormat() const { return m_videoFormat; }
    void setVideoFormat(const QString &v) { m_videoFormat = v; }
    int32_t resolution() const { return m_resolution; }
    void setResolution(int32_t v) { m_resolution = v; }
    // Bytes.
    double videoSize() const { return m_videoSize; }
    void setVideoSize(double v) { m_videoSize = v; }
    QStringList videoURLs() const { return m_videoURLs; }
    void setVideoURLs(const QStringList &v) { m_videoURLs = v; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool v) { m_isSelected = v; }

private:
    QString m_containerFormat;
    QString m_videoFormat;
    QStringList m_videoURLs;
    double m_videoSize = 0;
    int32_t m_resolution = 0;
    bool m_isSelected = false;
};
