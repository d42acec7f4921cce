#pragma once
// The slideshow editor's photo browser: a grid of the entries of one level of a slideshow's
// photo tree (its folders, or one folder's photos), each shown by its thumbnail and file name.
// Thumbnails are read on pool threads when an entry is first drawn and kept by path.
//
// The view moves entries by dragging them among the others; whether a drag is taken, and what a
// drop does, are the owner's decision (callbacks). Delete and Backspace ask the owner to remove
// the selected entries.
//
// GUI thread only.

#include "model/KWImageNode.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QIcon>
#include <QtWidgets/QListView>

#include <functional>

// The browser's entries: the nodes of the level it is given.
class KWImageBrowserModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kThumbnailWidth = 120;
    static constexpr int kThumbnailHeight = 90;
    // The node's path (the entry's identity).
    static constexpr int kPathRole = Qt::UserRole + 1;

    explicit KWImageBrowserModel(QObject *parent = nullptr);

    // The level shown, not owned; null shows nothing. Resets the model.
    void setLevel(const KWImageNodeList *level);
    // The level changed: the whole model is read again.
    void reload();
    // Whether entries may be picked up for a drag.
    void setDragEnabled(bool on) { m_dragEnabled = on; }
    // The title of an entry: the last component of its path.
    static QString imageTitle(const KWImageNode &node);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

private:
    QIcon thumbnailFor(const QString &path) const;
    void thumbnailDidLoad(const QString &path, const QImage &image);

    const KWImageNodeList *m_level = nullptr;
    bool m_dragEnabled = false;
    mutable QHash<QString, QIcon> m_thumbnails;
    mutable QSet<QString> m_pending;
};

class KWImageBrowserView : public QListView {
    Q_OBJECT
public:
    explicit KWImageBrowserView(QWidget *parent = nullptr);

    // Whether a drag coming from source (this view or anything else) may be dropped here.
    std::function<bool(QObject *source)> acceptsDrag;
    // A drop of the selected rows before the row destination (the row count: at the end).
    std::function<void(const QList<int> &rows, int destination)> moveRows;
    // Delete or Backspace with rows selected.
    std::function<void(const QList<int> &rows)> removeRows;

    // The selected rows, in increasing order.
    QList<int> selectedRows() const;
    // Where a drop at the point would insert: before the entry under it (after it in its right
    // half), or at the end.
    int dropDestinationAt(const QPoint &point) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
