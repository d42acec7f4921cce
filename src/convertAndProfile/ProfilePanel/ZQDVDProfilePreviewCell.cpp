/*
 * Selects the DVD layout of the shared preview cell.
 */
#include "convertAndProfile/ProfilePanel/ZQDVDProfilePreviewCell.h"

ZQDVDProfilePreviewCell::ZQDVDProfilePreviewCell(QWidget *parent)
    : ZQProfilePreviewCell(Layout::DVD, parent)
{
}
