#pragma once
// The paged strip of effect icons: asks its delegate for the effects, shows one icon per effect
// (100 points wide at a pitch of 111, the row 8 points in) with a check mark on the chosen one,
// and tells the delegate when the user picks another. Next and Previous slide the row by one
// strip width in 0.2 s (on the global animation time scale, without blocking); the page shown
// in the label is the slide's target page, not the row's current place.
//
// The strip's enabled state is QWidget's: a disabled strip draws dashed outlines, shows no
// check mark and ignores clicks and page actions, and keeps its chosen index.

#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

class QPropertyAnimation;
class KWEffectsView;

class KWEffectsViewProtocol {
public:
    virtual ~KWEffectsViewProtocol() = default;
    virtual int countOfEffectPreview() = 0;
    virtual QImage effectImageAtIndex(int index) = 0;
    // A null string: the delegate offers no names.
    virtual QString effectNameAtIndex(int index) { (void)index; return QString(); }
    virtual void effectSelectedAtIndex(int index) { (void)index; }
};

// The picture of one icon: white, with the picture drawn 3 points in.
class _ImageView : public QWidget {
    Q_OBJECT
public:
    explicit _ImageView(QWidget *parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

// One icon: the picture over a label that shows "✓" while the icon is enabled and chosen.
class _EffectView : public QWidget {
    Q_OBJECT
public:
    _EffectView(const QSize &size, QWidget *parent = nullptr);

    bool state() const { return m_state; }
    void setState(bool state);
    bool isEnable() const { return m_enable; }
    void setEnable(bool enable);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    KWEffectsView *host() const { return m_host; }
    void setHost(KWEffectsView *host) { m_host = host; }
    // A null image keeps the picture it had.
    void setImage(const QImage &image);
    // The name, or "" for none; setState and setEnable overwrite it with the check mark.
    void setName(const QString &name);

    QString labelText() const { return m_effectName->text(); }
    void layoutChildren();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateCheckMark();

    _ImageView *m_effectPreview;
    QLabel *m_effectName;
    bool m_state = false;
    bool m_enable = true;
    int m_tag = 0;
    KWEffectsView *m_host = nullptr;
};

class KWEffectsView : public QWidget {
    Q_OBJECT
public:
    explicit KWEffectsView(const QSize &size, QWidget *parent = nullptr);

    KWEffectsViewProtocol *delegate() const { return m_delegate; }
    void setDelegate(KWEffectsViewProtocol *delegate) { m_delegate = delegate; }
    // "%d of %d"; hidden with fewer than 2 pages. Not owned.
    QLabel *pageLabel() const { return m_pageLabel; }
    void setPageLabel(QLabel *label) { m_pageLabel = label; }

    // The owner's set-up once the delegate is set: the icons, then the label a turn later.
    void awakeFromNib();
    // Creates the icons once, asking the delegate; later calls do nothing.
    void createEffectViews();
    // Lays the icons out again and refreshes them from the delegate; creates them when none.
    void reload();

    int indexOfSelectedEffect() const { return m_indexOfSelectedEffect; }
    // Marks the icon of that index (none for -1); the delegate is not told.
    void setIndexOfSelectedEffect(int index);

    int countOfPages() const;
    // The page the row shows or slides to.
    int indexOfSelectedPage() const { return m_selectedPage; }
    void nextPage();
    void previousPage();
    void updatePageLabelValue();

    // From an icon the user clicked.
    void effectViewStateDidChanged(_EffectView *sender);

    QWidget *docView() const { return m_docView; }
    QList<_EffectView *> effectViews() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void scrollDocViewToPage(int page);

    KWEffectsViewProtocol *m_delegate = nullptr;
    QWidget *m_docView;
    QLabel *m_pageLabel = nullptr;
    QPropertyAnimation *m_slide;
    int m_indexOfSelectedEffect = -1;
    int m_selectedPage = 0;
    bool m_isCreatedEffectIconView = false;
};
