#pragma once
// The add-URL sheet: the user types or pastes the address of a video page, the page is analysed
// by the plug-in on a thread of its own, the table lists the streams with the preferred one
// selected, the first cover is fetched, and OK hands the link and its cover to the caller.
//
// Use: keep one controller, call displayPanelWithWindow(window) for each opening (a window-modal
// sheet; every opening starts empty). After OK the controller emits userHaveChoosedWhatHeWant()
// 0.25 s after the sheet closed; the caller then asks needDownloadNodeAndCover().
//
// Threads: the controller lives on the GUI thread. Analyses run on a small pool of threads
// shared by every sheet; starting another, Cancel, OK, a new opening or the controller's end
// cancel it: a cancelled analysis reports nothing, and the plug-in stops between its requests.
// The result comes back queued to the GUI thread. Under the table the sheet says why nothing can
// be downloaded: the page could not be read, with the reason the plug-in gives (not found, no
// answer, unknown server, an error status, too large), or "No video was found on this page."
// The cover is fetched with the HTTP client, also on the GUI thread.

#include "youtube/KWYoutubeLinkNode.h"
#include "youtube/KWYoutubeParser.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

#include <memory>

class KWHTTPRequest;
class KWProgressIndicator;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// Keys of needDownloadNodeAndCover().
inline const QString kKWYoutubeParseLinkNodeKey = QStringLiteral("linkNode");   // std::shared_ptr<KWYoutubeLinkNode>
inline const QString kKWYoutubeParseCoverKey = QStringLiteral("cover");         // QImage
// The picture shown until a cover arrives, and handed over when none did.
inline const QString kKWDefaultYoutubeCoverImage = QStringLiteral("default_yt_cover.png");

class KWYoutubeParseController : public QObject {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kEndChooseDelayMs = 250;

    explicit KWYoutubeParseController(QObject *parent = nullptr);
    ~KWYoutubeParseController() override;

    // Resets the sheet to its empty state and opens it window-modal on the window.
    void displayPanelWithWindow(QWidget *window);

    // {"linkNode": the current link (null when none), "cover": the cover shown, or the default
    // cover when none arrived}.
    QVariantMap needDownloadNodeAndCover() const;

    // True when the address is acceptable (the name reads the other way): it starts with
    // "http://" or "https://" and names a host.
    static bool isURLInvalied(const QString &address);

    // ---- Actions of the sheet's buttons ----
    void userWantPasteURL();
    void userWantAnalyzeURL();
    void onOK();
    void onCancel();

    // ---- Plug-in location ----
    // The plug-in to load: the bundle copy Contents/fws/onlinevideo.so; with bundleCopy false a
    // verified replacement copy would come first, but this build never writes or loads one.
    static QString youtubeParseDylibPath(bool bundleCopy);
    // Fetching a newer plug-in: there is no update address in this build, so nothing is fetched
    // and the answer is false.
    static bool downloadLatestYoutubeParseLib(const QString &address);
    // The address newer plug-ins come from: none in this build.
    static QString youtubeParseLibUpdateAddress() { return QString(); }
    // Whether a replacement copy passed its check: never in this build.
    static bool isReplacementLibraryVerified() { return false; }
    // Makes youtubeParseDylibPath() answer this path (an empty path undoes it). For tests.
    static void setDylibPathForTesting(const QString &path);

    // ---- State ----
    std::shared_ptr<KWYoutubeLinkNode> currentLinkNode() const { return m_currentLinkNode; }
    int indexOfSelect() const { return m_indexOfSelect; }
    bool isURLAddressRight() const { return m_isURLAddressRight; }
    bool isReady2ClickOK() const { return m_isReady2ClickOK; }
    bool isInAnalyzingURL() const { return m_isInAnalyzingURL; }
    // The cover that arrived for the current link; null before.
    QImage coverImage() const { return m_coverImage; }

    // ---- Widgets ----
    QDialog *panel() const { return m_panel.data(); }
    QLineEdit *youtubeURLAddress() const { return m_youtubeURLAddress; }
    QTableWidget *videoList() const { return m_videoList; }
    QLabel *imageView() const { return m_imageView; }
    // Shown when an analysis found nothing to download.
    QLabel *noticeField() const { return m_noticeField; }
    // The notice for an analysis without a record: the page could not be read and why, or, when
    // the reason is not known, that no video was found. The address names the server.
    static QString noticeForFailure(const KWYoutubePageFailure &failure, const QString &address);
    KWProgressIndicator *progressIndicator() const { return m_progressIndicator; }
    QPushButton *pasteButton() const { return m_pasteButton; }
    QPushButton *analyzeButton() const { return m_analyzeButton; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

Q_SIGNALS:
    // The user accepted a result; sent 0.25 s after the sheet closed.
    void userHaveChoosedWhatHeWant();
    void isURLAddressRightChanged(bool value);
    void isReady2ClickOKChanged(bool value);
    void isInAnalyzingURLChanged(bool value);
    // A finished analysis replaced the current link (null: cleared).
    void currentLinkNodeChanged();
    // A cover arrived and is shown.
    void coverLoaded();

private:
    struct Analysis;

    void buildPanel();
    void setIsURLAddressRight(bool value);
    void setIsReady2ClickOK(bool value);
    void setIsInAnalyzingURL(bool value);
    void textDidChange(const QString &text);
    void invvokeAnalysis(const QString &address);
    void cancelAnalysis();
    void finishedAnalysis(const std::shared_ptr<Analysis> &analysis, std::shared_ptr<KWYoutubeLinkNode> link,
                          const KWYoutubePageFailure &failure, const QString &address);
    void applyResult(std::shared_ptr<KWYoutubeLinkNode> link);
    void loadVideoCover(const QString &address);
    void cancelCover();
    void videoCoverLoaded(const QByteArray &bytes);
    void showCover(const QImage &image);
    void reloadTable();
    void tableViewSelectionDidChange();
    void endChoose();

    QPointer<QDialog> m_panel;   // reparented to the window it is opened on
    QLineEdit *m_youtubeURLAddress = nullptr;
    QTableWidget *m_videoList = nullptr;
    QLabel *m_imageView = nullptr;
    QLabel *m_noticeField = nullptr;
    KWProgressIndicator *m_progressIndicator = nullptr;
    QPushButton *m_pasteButton = nullptr;
    QPushButton *m_analyzeButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

    std::shared_ptr<KWYoutubeLinkNode> m_currentLinkNode;
    std::shared_ptr<Analysis> m_currentAnalysis;
    QPointer<KWHTTPRequest> m_coverRequest;
    QImage m_coverImage;
    int m_indexOfSelect = 0;
    bool m_isURLAddressRight = false;
    bool m_isReady2ClickOK = false;
    bool m_isInAnalyzingURL = false;
    bool m_reloading = false;
};
