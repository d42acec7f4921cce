#pragma once
// What the media model needs of a task-list row: its frame (for the bottom edge of an item's
// rows) and its kind (0 top-level row, 1 child row of a group). The task list's row widget
// implements it; the model holds a non-owning pointer that the row clears when it goes away.

#include <QtCore/QRectF>

class KWCell {
public:
    virtual ~KWCell() = default;
    virtual QRectF frame() const = 0;
    virtual void setType(int type) = 0;
};
