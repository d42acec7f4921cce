#pragma once
// Stream records of a DVD title as the DVD structure reader finds them (video, audio,
// subtitle), plus the external subtitle file a user or the DVD source sheet attaches to a title.
// The DVD argument builders and the backup builders read them.

#include "model/KWTrack.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <memory>

// Names the reader gives to codes outside its tables.
inline const QString kKWDVDUnknownCodec = QStringLiteral("unknown codec");
inline const QString kKWDVDUnknownStandard = QStringLiteral("unknown standard");
// Language name of a track whose code has no English name.
inline const QString kKWDVDUnknownLanguage = QStringLiteral("??");

class KWDVDTVideo {
public:
    virtual ~KWDVDTVideo() = default;

    // "mpeg1", "mpeg2" or kKWDVDUnknownCodec.
    QString videoCodec() const { return m_videoCodec; }
    void setVideoCodec(const QString &v) { m_videoCodec = v; }
    // "ntsc", "pal" or kKWDVDUnknownStandard.
    QString videoStandard() const { return m_videoStandard; }
    void setVideoStandard(const QString &v) { m_videoStandard = v; }
    // Display aspect: (4, 3), (16, 9), or (1, 1) when the disc's code is unknown.
    QSizeF videoAspect() const { return m_videoAspect; }
    void setVideoAspect(const QSizeF &v) { m_videoAspect = v; }
    // Picture width and height in pixels; zero when unknown.
    QSizeF videoResolution() const { return m_videoResolution; }
    void setVideoResolution(const QSizeF &v) { m_videoResolution = v; }
    // Stream number counted from 1.
    int index() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool v) { m_isSelected = v; }

    // "index:<index>-->codec:<videoCodec>"
    QString description() const;

private:
    QString m_videoCodec;
    QString m_videoStandard;
    QSizeF m_videoAspect{0, 0};
    QSizeF m_videoResolution{0, 0};
    int m_index = 0;
    bool m_isSelected = false;
};

class KWDVDTAudio {
public:
    virtual ~KWDVDTAudio() = default;

    // "ac3", "mpeg1", "mpeg2", "lpcm", "dts" or kKWDVDUnknownCodec.
    QString audioCodec() const { return m_audioCodec; }
    void setAudioCodec(const QString &v) { m_audioCodec = v; }
    // English name of the track's language, kKWDVDUnknownLanguage when unknown.
    QString audioLang() const { return m_audioLang; }
    void setAudioLang(const QString &v) { m_audioLang = v; }
    // The stream id on the disc (AC-3 128 + n, MPEG audio 0 + n, LPCM 160 + n).
    int audioID() const { return m_audioID; }
    void setAudioID(int v) { m_audioID = v; }
    int channel() const { return m_channel; }
    void setChannel(int v) { m_channel = v; }
    // Position among the title's audio tracks, from 0.
    int index() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool v) { m_isSelected = v; }

    // How much the default audio choice prefers the codec: AC-3 and DTS 100, MPEG-2 99,
    // MPEG-1 98, LPCM -1, anything else 0 (compared ignoring case).
    int audioCodecPriority() const;
    // "<index>: lang--><audioLang> ID--><audioID>"
    QString description() const;

private:
    QString m_audioCodec;
    QString m_audioLang;
    int m_audioID = 0;
    int m_channel = 0;
    int m_index = 0;
    bool m_isSelected = false;
};

class KWDVDTSubtitle {
public:
    virtual ~KWDVDTSubtitle() = default;

    // English name of the track's language (kKWDVDUnknownLanguage when unknown); for an
    // external subtitle, its file name without extension.
    QString subtitleName() const { return m_subtitleName; }
    void setSubtitleName(const QString &v) { m_subtitleName = v; }
    // Position among the title's subtitle tracks, from 0.
    int index() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool v) { m_isSelected = v; }

    // "index:<index>-->lang:<subtitleName>"
    QString description() const;

private:
    QString m_subtitleName;
    int m_index = 0;
    bool m_isSelected = false;
};

// A subtitle file attached to a title; it follows the disc's own subtitle tracks.
class KWDVDTExtSubtitle : public KWDVDTSubtitle, public KWExtSubtitleProtocol {
public:
    // Font size, language and code page start at the class defaults.
    KWDVDTExtSubtitle() { resetSubtitleTrackAtt(); }

    static float extSubtitleDefaultFontSize() { return 12.0f; }
    static QString extSubtitleLanguage() { return QStringLiteral("en"); }
    static QString extSubtitleDefaultCodepage() { return QStringLiteral("UTF-8"); }

    // A track for the file: its detected character set (the default code page when none is
    // found), its file name without extension as the name, and the default size and language.
    static std::shared_ptr<KWDVDTExtSubtitle> dvdExtraSubtitleWithFile(const QString &path);

    // Font size, language and code page back to the class defaults.
    void resetSubtitleTrackAtt();

    QString path() const { return m_path; }
    // Stores the path and takes the file's detected character set as the code page (the
    // default code page when none is found) and its file name without extension as the name;
    // language and font size stay.
    void setPath(const QString &path);
    QString language() const override { return m_language; }
    void setLanguage(const QString &v) override { m_language = v; }
    QString codePage() const override { return m_codePage; }
    void setCodePage(const QString &v) override { m_codePage = v; }
    unsigned fontSize() const override { return m_fontSize; }
    void setFontSize(unsigned v) override { m_fontSize = v; }

private:
    QString m_path;
    QString m_language;
    QString m_codePage;
    unsigned m_fontSize = 0;
};

// A title number paired with the name of its IFO file. Kept for the record; nothing makes one.
class KWDVDTitleInfo {
public:
    int index() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    QString ifoName() const { return m_ifoName; }
    void setIfoName(const QString &v) { m_ifoName = v; }

    // "index:<index>-->lang:<ifoName>"
    QString description() const;

private:
    int m_index = 0;
    QString m_ifoName;
};
