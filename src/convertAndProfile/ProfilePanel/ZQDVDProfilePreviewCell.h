#pragma once
// The preview row of the DVD backup profiles: title and a two-line description, no summary and
// no slider.

#include "convertAndProfile/ProfilePanel/ZQProfilePreviewCell.h"

class ZQDVDProfilePreviewCell : public ZQProfilePreviewCell {
    Q_OBJECT
public:
    explicit ZQDVDProfilePreviewCell(QWidget *parent = nullptr);
};
