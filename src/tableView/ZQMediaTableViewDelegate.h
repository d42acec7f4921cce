#pragma once
// What the task list asks of its delegate, the main window controller.

#include <QtCore/QStringList>

class ZQMediaTableViewDelegate {
public:
    virtual ~ZQMediaTableViewDelegate() = default;

    // Files dropped on the list, already filtered by the drop target; type is the drop kind
    // (1 video files, 2 DVD folders, 3 ISO images, 4 photo folders).
    virtual void movieViewDragedFilesEnteredOfType(const QStringList &files, int type) = 0;
    // The empty-list prompt's add button: the same as the Add Videos button.
    virtual void movieViewWantAddFilms() = 0;
};
