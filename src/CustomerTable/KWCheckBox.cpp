/*
 * Both constructors end in the one with text, so the cursor is set once.
 */
#include "CustomerTable/KWCheckBox.h"

KWCheckBox::KWCheckBox(QWidget *parent)
    : KWCheckBox(QString(), parent)
{
}

KWCheckBox::KWCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

KWCheckBox::~KWCheckBox() = default;
