#pragma once
// The building blocks of the task-list rows: the thumbnail box (letterboxed picture with a gloss,
// a spinner until the first picture, an optional play button), the two-button profile column,
// the row background, the frameless output-name field, the track pop-ups, and the factories and
// text helpers the rows share. None of them knows the media model; they talk to their row through
// callbacks.

#include "CustomerTable/KWPopUpButton.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <functional>

class KWButton;
class KWProgressIndicator;
class QAction;
class QLabel;
class QObject;

// Tags of the track pop-ups' items (kept as the items' data): a file's track i is 101 + i, a DVD
// title's track i is i; the special items follow the tracks.
inline constexpr int kKWTrackTagBase = 101;
inline constexpr int kKWTagForcedSubtitle = 666;
inline constexpr int kKWTagDisabledSubtitle = 777;
inline constexpr int kKWTagLoadSubtitle = 888;
inline constexpr int kKWTagNoTrack = 999;

// The thumbnail rendered for display: a w x h picture filled with the background colour, the
// image fitted inside it with its aspect kept and centred (letterboxed, never stretched), and a
// white gloss over the upper band whose lower edge slopes from 20 % of the height at the left to
// 90 % at the right. Drawn once per thumbnail, not on every paint.
QImage KWRenderThumbnailEffect(const QImage &image, int width, int height, const QColor &background = Qt::black);

// The trim range as rich text "start - end" (each formatted HH:MM:SS): the start part is black
// when start is below one second, else dim red (0.75, 0, 0, alpha 0.5); the end part is black when
// end reaches the length, else dim red. Whole seconds.
QString KWTrimRangeAttributedString(long long start, long long end, long long length);
// The dim red of the trimmed ends.
QColor KWTrimmedEndColor();

// A menu entry with that title calling the function when chosen.
QAction *KWCreateMenuItem(const QString &title, QObject *parent, std::function<void()> action);

// Shows a picture rendered with KWRenderThumbnailEffect at the view's size on black; dark grey
// without a picture.
class KWEffectImageView : public QWidget {
    Q_OBJECT
public:
    explicit KWEffectImageView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    // The picture given, and the picture shown (rendered once when given or resized).
    QImage image() const { return m_source; }
    QImage renderedImage() const { return m_rendered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_source;
    QImage m_rendered;
};

// The thumbnail box: the effect image view, a spinner until the first picture arrives, and an
// optional play button centred over the picture.
class KWCellTrackImageView : public QWidget {
    Q_OBJECT
public:
    explicit KWCellTrackImageView(QWidget *parent = nullptr);
    // A null image leaves the spinner turning; any picture is shown and stops it.
    virtual void setImage(const QImage &image);
    // Back to no picture with the spinner turning (a pooled row showing another item).
    void resetImage();
    void setDrawPlayIcon(bool draw);
    bool drawPlayIcon() const { return m_drawPlayIcon; }
    void setPlayIconHidden(bool hidden);
    bool isPlayIconHidden() const;
    // The play button's action.
    void setPlayAction(std::function<void()> action) { m_playAction = std::move(action); }

    KWEffectImageView *imageView() const { return m_imageView; }
    KWButton *playIcon() const { return m_playIcon; }
    bool isSpinning() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    virtual void placeContent();

    KWEffectImageView *m_imageView = nullptr;
    KWProgressIndicator *m_spinner = nullptr;
    KWButton *m_playIcon = nullptr;
    bool m_drawPlayIcon = false;
    std::function<void()> m_playAction;
};

// The slideshow row's thumbnail box: the picture fills the box less one point on each side.
class KWCellPhotoImageView : public KWCellTrackImageView {
    Q_OBJECT
public:
    explicit KWCellPhotoImageView(QWidget *parent = nullptr);

protected:
    void placeContent() override;
};

// The profile column: the profile's icon (choose a profile) and a settings symbol (edit the
// profile), side by side with a 13-point overlap. The row forwards its hover.
class KWCellProfileImageView : public QWidget {
    Q_OBJECT
public:
    explicit KWCellProfileImageView(QWidget *parent = nullptr);
    // The profile's icon name ("<name>_on.png", "<name>_nor.png"); "icon_default" when empty.
    void updateDisplayImage(const QString &iconName);
    void mouseEntered();
    void mouseExited();
    void setChooseAction(std::function<void()> action) { m_chooseAction = std::move(action); }
    void setEditAction(std::function<void()> action) { m_editAction = std::move(action); }
    KWButton *profileButton() const { return m_setting1; }
    KWButton *settingsButton() const { return m_setting2; }
    QString iconName() const { return m_iconName; }

private:
    void showLook(int look);

    KWButton *m_setting1;
    KWButton *m_setting2;
    QImage m_leftOn, m_leftNor, m_rightOn, m_rightNor;
    QString m_iconName;
    std::function<void()> m_chooseAction;
    std::function<void()> m_editAction;
};

// The row background: an image scaled to fill the view.
class KWCellBackGroundImageView : public QWidget {
    Q_OBJECT
public:
    explicit KWCellBackGroundImageView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    QImage image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

// The editable output-name field: frameless and transparent at rest, white while typing. The
// edit ends on Return or when the field loses focus (editingFinished).
class KWTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit KWTextField(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showEditing(bool editing);
};

// A push button that follows the pointer entering and leaving it (hover tracking on) and does
// nothing more with it; nothing in the program creates one yet.
class KWTrackButton : public QPushButton {
    Q_OBJECT
public:
    explicit KWTrackButton(QWidget *parent = nullptr) : QPushButton(parent) { setAttribute(Qt::WA_Hover); }
};

// A track pop-up: tells when it is about to open. The wheel over a closed pop-up scrolls the
// task list, never the choice.
class KWTrackPopUp : public KWPopUpButton {
    Q_OBJECT
public:
    explicit KWTrackPopUp(QWidget *parent = nullptr);
    // The item's tag (its data), -1 for none.
    int tagAt(int index) const;
    int selectedTag() const { return tagAt(currentIndex()); }
    int indexOfTag(int tag) const;
    void addTaggedItem(const QString &title, int tag);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// Factories of the rows' small controls. Labels draw no background, use the small system font
// and are sized to fit their text.
QLabel *KWCreateRootCellLabel(const QString &text, QWidget *parent);
QLabel *KWCreateLabelField(const QString &text, QWidget *parent);
QLabel *KWCreateTitleCellLabel(const QString &text, QWidget *parent);
QLabel *KWCreateTrackIconView(const QString &imageName, QWidget *parent);
KWTrackPopUp *KWCreateTrackPopUp(QWidget *parent);
// A 120 x 15 box holding a 16 x 16 icon and a 105 x 15 pop-up; the pop-up is returned through
// popUp.
QWidget *KWCreateTitleCellPopUp(KWTrackPopUp **popUp, const QString &imageName, QWidget *parent);
// An image button without title and without hover tracking (images swap only when pressed).
KWButton *KWCreateRowButton(const QString &imageName, const QString &pressedName, QWidget *parent);

// Shows the text cut at the tail with an ellipsis to the label's width; the whole text as tooltip
// when withToolTip.
void KWSetElidedText(QLabel *label, const QString &text, bool withToolTip = false);

// The small font of the rows' labels.
QFont KWCellSmallFont();
