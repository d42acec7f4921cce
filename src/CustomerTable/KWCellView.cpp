#include "CustomerTable/KWCellView.h"

#include "tableView/KWRowHost.h"

#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

KWCellView::KWCellView(QWidget *parent) : QWidget(parent) {}

KWCellView::~KWCellView()
{
    if (m_record && m_record->view == this)
        m_record->view = nullptr;
}

void KWCellView::bindRecord(KWCellRecord *record)
{
    if (m_record == record)
        return;
    unbind();
    m_record = record;
    if (m_record) {
        if (m_record->view && m_record->view != this)
            m_record->view->unbind();
        m_record->view = this;
    }
    updateCellContent();
    update();
}

void KWCellView::unbind()
{
    if (!m_record)
        return;
    if (m_record->view == this)
        m_record->view = nullptr;
    m_record = nullptr;
}

void KWCellView::setState(int state)
{
    if (!m_record || m_record->state == state)
        return;
    m_record->state = state;
    update();
}

void KWCellView::setIsFocused(bool focused)
{
    if (!m_record || m_record->isFocused == focused)
        return;
    m_record->isFocused = focused;
    update();
}

ZQMediaPath KWCellView::nodePath() const
{
    return m_record ? ZQMediaPath(m_record->mainOrder, m_record->childOrder) : ZQMediaPath();
}

ZQMediaPath KWCellView::fatherNodePath() const
{
    return m_record ? ZQMediaPath(m_record->mainOrder, -1) : ZQMediaPath();
}

void KWCellView::setMainOrder(int mainOrder, int childOrder)
{
    if (!m_record)
        return;
    m_record->mainOrder = mainOrder;
    m_record->childOrder = childOrder;
}

void KWCellView::updateCellContent() {}

void KWCellView::setEditState(bool) {}

QMenu *KWCellView::createCellMenu()
{
    return nullptr;
}

void KWCellView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), state() == 2 ? palette().highlight() : palette().base());
}

KWCellView *KWCreateCellView(int, QWidget *parent)
{
    return new KWCellView(parent);
}

void KWCellFillModel(ZQBasicMediaNode *) {}
