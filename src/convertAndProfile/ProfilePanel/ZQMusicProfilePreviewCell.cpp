/*
 * Selects the Music layout of the shared preview cell.
 */
#include "convertAndProfile/ProfilePanel/ZQMusicProfilePreviewCell.h"

ZQMusicProfilePreviewCell::ZQMusicProfilePreviewCell(QWidget *parent)
    : ZQProfilePreviewCell(Layout::Music, parent)
{
}
