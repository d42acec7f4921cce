#pragma once
// A borderless text button. In link style (on from creation) its title is drawn in link blue and
// underlined; the pointer turns into a pointing hand over it. It sizes itself to its title.

#include <QtWidgets/QAbstractButton>

class KWLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KWLinkButton(QWidget *parent = nullptr);
    explicit KWLinkButton(const QString &title, QWidget *parent = nullptr);
    ~KWLinkButton() override;

    // Sets the title and restyles it.
    void setTitle(const QString &title);
    QString title() const { return text(); }
    void setTitleLinkStyleState(bool linkStyle);
    bool titleLinkStyleState() const { return m_linkStyle; }

    // The colour of a link title.
    static QColor linkColor();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;

    bool m_linkStyle = false;
};
