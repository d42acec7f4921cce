#pragma once
// A small painted cover flow: a list of entries (a picture under "image", a title under
// "name"); the centre entry is drawn flat with its name below it, the others to its sides turned
// away about the vertical axis with perspective and overlapping towards the edges. No scroll bar.
// Mouse events pass through to the row.

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class KWCoverFlowView : public QWidget {
    Q_OBJECT
public:
    explicit KWCoverFlowView(QWidget *parent = nullptr);

    // Entries with "image" (QImage) and "name" (QString); the centre goes to the middle entry.
    void setContent(const QList<QVariantMap> &entries);
    QList<QVariantMap> content() const { return m_entries; }
    int centreIndex() const { return m_centre; }
    void setCentreIndex(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where entry i is drawn: its rectangle before turning and the turn in degrees.
    struct Placement {
        QRectF rect;
        double angle;
    };
    Placement placement(int index) const;

    QList<QVariantMap> m_entries;
    QList<QImage> m_images;   // scaled once per content
    int m_centre = 0;
};
