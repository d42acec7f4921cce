#pragma once
// A page of the editor's tab widget whose tab shows an on/off light before its label (the tab's
// icon, 15 points wide, so the label moves 15 points right), telling whether the page's edit is
// enabled. The light follows setImageState and is set again whenever the page joins a tab widget.

#include <QtWidgets/QWidget>

class QTabWidget;

class KWTabViewItem : public QWidget {
    Q_OBJECT
public:
    explicit KWTabViewItem(QWidget *parent = nullptr);

    bool imageState() const { return m_imageState; }
    void setImageState(bool on);

    // The tab widget holding this page; null while it holds none.
    QTabWidget *tabWidget() const;
    // Puts the light of the current state on the page's tab.
    void refreshTabIcon();

protected:
    bool event(QEvent *event) override;

private:
    bool m_imageState = true;
};
