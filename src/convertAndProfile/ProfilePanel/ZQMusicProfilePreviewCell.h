#pragma once
// The preview row of the audio-only profiles: title, description and summary, no slider.

#include "convertAndProfile/ProfilePanel/ZQProfilePreviewCell.h"

class ZQMusicProfilePreviewCell : public ZQProfilePreviewCell {
    Q_OBJECT
public:
    explicit ZQMusicProfilePreviewCell(QWidget *parent = nullptr);
};
