#pragma once
// The empty-list prompt over the task list: a large add-videos button, centred in a 406 x 203
// container, shown while the list is empty. It follows the list's amount notification. While the
// button is hidden the prompt lets every mouse event through to the rows below it; while it shows,
// drags over it are passed to the drop target.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class KWButton;
class ZQMediaTableView;

class ZQPromptView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTag = 11112222;
    static constexpr int kContainerWidth = 406;
    static constexpr int kContainerHeight = 203;

    explicit ZQPromptView(QWidget *parent = nullptr);
    ~ZQPromptView() override;

    int tag() const { return kTag; }
    // The task list it serves; held weakly.
    void setHoster(ZQMediaTableView *hoster);
    ZQMediaTableView *hoster() const;

    // YES (the list holds items) hides the button, NO shows it; the prompt and its container
    // stay.
    void setPromptEnable(bool listHoldsItems);
    bool isPromptShown() const;

    QWidget *containerView() const { return m_containerView; }
    KWButton *buttonOne() const { return m_buttonOne; }

    // The button's action: the host's actionAddMovies.
    void addActionForMovies();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void centreContainer();

    QPointer<ZQMediaTableView> m_hoster;
    QWidget *m_containerView = nullptr;
    KWButton *m_buttonOne = nullptr;
};

// An image button for the prompt: the named image as normal and as pressed image, no border.
KWButton *KWPromptButtonWithImage(const QString &imageName, QWidget *parent);
