#pragma once
// The bar over a column of the profile chooser: a centred title and, once something was pushed, a
// back button at the left. Pushing and popping run a 0.25 s animation (under the animation time
// scale) on two title labels and the back button's opacity: the new title fades in from 50 points
// to the right (push) or left (pop) while the old one fades out the other way. When the animation
// ends only the new title is left and the target is told (animationDidEnd). Pressing the back
// button tells the target (backPressed), then pops to "Output Profile Category".

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QAbstractAnimation;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

class ZQNavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMilliseconds = 250;
    static constexpr int kTitleWidth = 200;
    static constexpr int kTitleHeight = 22;
    static constexpr int kTitleShift = 50;

    explicit ZQNavigationBar(QWidget *parent = nullptr);
    ~ZQNavigationBar() override;

    void pushWithTitle(const QString &title);
    void popWithTitle(const QString &title);
    // Push with the empty title; pop to the localized "Output Profile Category".
    void push();
    void pop();
    // Shows the title at once, without animation (a null title shows the empty text).
    void setCurrentTitle(const QString &title);
    // Ends a running animation, shows "Output Profile Category" and hides the back button, at once.
    void resetWithoutAnimation();

    QString currentTitle() const;
    QLabel *currentLabel() const { return m_current; }
    // Null until the first push.
    QPushButton *button() const { return m_button; }
    bool isAnimating() const;
    // The title labels the bar holds (two during an animation, else one).
    int titleLabelCount() const;

    static QString defaultTitle();

Q_SIGNALS:
    void backPressed();
    void animationDidEnd();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void animationWithTitle(const QString &title, bool isPush);
    void finishAnimation();
    QLabel *makeTitleLabel(const QString &text);
    QRect titleRect() const;
    void ensureButton();
    void onButtonClicked();

    QLabel *m_current = nullptr;
    QLabel *m_appear = nullptr;
    QPushButton *m_button = nullptr;
    QGraphicsOpacityEffect *m_buttonOpacity = nullptr;
    bool m_buttonShown = false;
    QPointer<QAbstractAnimation> m_animation;
};
