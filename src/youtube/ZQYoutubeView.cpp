/*
 * Keeps the download jobs and their row widgets in step: m_datasource sets the order, a job points
 * to its row, and the row holds its job and this list. Adding a job only appends it; the row gets
 * its place when reloadData next runs, which puts it in the document view and moves it to its
 * slot. Removing drops the job from the list at once, while its row may live on for a fade before
 * deleteLater takes it. Calls from the rows are passed on with the row's job, provided a delegate
 * is set.
 */
#include "youtube/ZQYoutubeView.h"

#include "CustomerTable/ZQScroller.h"
#include "mainwindow/KWAnimation.h"
#include "youtube/KWYoutubeCell.h"
#include "youtube/KWYoutubeImageView.h"

#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {

constexpr int kReloadMs = 500;
constexpr int kRemoveManyMs = 250;
constexpr int kRemoveOneMs = 300;
constexpr int kRowInset = 10;

} // namespace

ZQYoutubeView::ZQYoutubeView(QWidget *parent)
    : QScrollArea(parent),
      m_documentView(new ZQYTView)
{
    setVerticalScrollBar(new ZQScroller(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // The document's size is set by hand in reloadData and resizeEvent; a resizable widget would
    // be sized by the scroll area instead.
    setWidgetResizable(false);
    m_documentView->resize(viewport()->width(), viewport()->height());
    setWidget(m_documentView);
}

ZQYoutubeView::~ZQYoutubeView()
{
    // The rows go with the document view; the jobs forget them first.
    for (const auto &job : m_datasource) {
        KWYoutubeCell *cell = job->cell();
        job->setCell(nullptr);
        // Rows get the document view as parent only in reloadData, so one added after the last
        // reload would not be deleted with it.
        if (cell && cell->parentWidget() != m_documentView)
            delete cell;   // added, never placed
    }
}

int ZQYoutubeView::rowWidth() const
{
    return viewport()->width() - kRowInset;
}

void ZQYoutubeView::addYoutubeVideoWithCover(const std::shared_ptr<KWYoutubeNode> &job, const QImage &cover)
{
    if (!job)
        return;
    KWYoutubeCell *cell = KWYoutubeCell::youtubeCell();
    cell->setGeometry(0, -kRowHeight, rowWidth(), kRowHeight);
    cell->thumbnailView()->setImage(cover);
    job->setCell(cell);
    cell->setData(job);
    cell->setHostTable(this);
    m_datasource.append(job);
}

void ZQYoutubeView::addYoutubeVideo(const std::shared_ptr<KWYoutubeNode> &job)
{
    addYoutubeVideoWithCover(job, QImage());
}

void ZQYoutubeView::reloadData()
{
    // A scaled duration of zero or less makes no animation group, and the rows jump straight to
    // their slots.
    const int duration = KWScaledAnimationDuration(kReloadMs);
    auto *group = duration > 0 ? new QParallelAnimationGroup(this) : nullptr;
    for (int index = 0; index < m_datasource.size(); ++index) {
        KWYoutubeCell *cell = m_datasource[index]->cell();
        if (!cell)
            continue;
        if (cell->parentWidget() != m_documentView) {
            // setParent leaves a widget hidden, hence the show() after it.
            cell->setParent(m_documentView);
            cell->show();
        }
        // The slot follows from the list index alone: index 2 gives y 170.
        const QRect frame(0, index * kRowHeight, rowWidth(), kRowHeight);
        if (cell->geometry() != frame) {
            if (group) {
                // With no start value the move begins at the row's current geometry, so a new row
                // slides in from y -85.
                auto *move = new QPropertyAnimation(cell, "geometry", group);
                move->setDuration(duration);
                move->setEndValue(frame);
                group->addAnimation(move);
            } else {
                cell->setGeometry(frame);
            }
        }
        cell->setIsSelected(false);
    }
    if (group)
        group->start(QAbstractAnimation::DeleteWhenStopped);
    // Sized before the scroll below, because the scroll bar's range follows this height and limits
    // the value it accepts.
    m_documentView->resize(viewport()->width(),
                           std::max(int(m_datasource.size()) * kRowHeight, viewport()->height()));
    // Ten rows in a viewport 400 high ask for 850, which the bar cuts to its maximum of 450,
    // showing the last row at the bottom. An empty list passes -1 and scrolls to 0.
    scroll2Index(int(m_datasource.size()) - 1);
}

void ZQYoutubeView::scroll2Index(int index)
{
    verticalScrollBar()->setValue((index + 1) * kRowHeight);
}

void ZQYoutubeView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_documentView->resize(viewport()->width(),
                           std::max(int(m_datasource.size()) * kRowHeight, viewport()->height()));
    for (const auto &job : m_datasource) {
        if (KWYoutubeCell *cell = job->cell())
            cell->resize(rowWidth(), kRowHeight);
    }
}

std::shared_ptr<KWYoutubeNode> ZQYoutubeView::selelectedNode() const
{
    for (const auto &job : m_datasource) {
        if (job->cell() && job->cell()->isSelected())
            return job;
    }
    return nullptr;
}

// ---- Removing ----

void ZQYoutubeView::detachRow(const std::shared_ptr<KWYoutubeNode> &job)
{
    // Cuts the links in both directions, so the job keeps no pointer to a row about to be deleted.
    // Callers take the cell pointer first, as job->cell() is null afterwards.
    if (KWYoutubeCell *cell = job->cell()) {
        cell->setHostTable(nullptr);
        job->setCell(nullptr);
    }
}

// Leaves a gap, since the remaining rows keep their positions until reloadData runs. Null jobs and
// jobs not in the list are ignored.
void ZQYoutubeView::removeVideo(const std::shared_ptr<KWYoutubeNode> &job)
{
    if (!job || !m_datasource.contains(job))
        return;
    if (KWYoutubeCell *cell = job->cell()) {
        detachRow(job);
        cell->hide();
        cell->deleteLater();
    }
    m_datasource.removeAll(job);
}

void ZQYoutubeView::removeVideoAtIndex(int index)
{
    if (index >= 0 && index < m_datasource.size())
        removeVideo(m_datasource[index]);
}

void ZQYoutubeView::fadeOutAndDelete(const QList<KWYoutubeCell *> &rows, int milliseconds, bool easeInOut)
{
    const int duration = KWScaledAnimationDuration(milliseconds);
    if (duration <= 0) {
        for (KWYoutubeCell *row : rows) {
            row->hide();
            row->deleteLater();
        }
        return;
    }
    auto *group = new QParallelAnimationGroup(this);
    for (KWYoutubeCell *row : rows) {
        // Window opacity has no effect on child widgets, so the fade runs on a graphics effect,
        // which the row owns.
        auto *effect = new QGraphicsOpacityEffect(row);
        row->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", group);
        fade->setDuration(duration);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        if (easeInOut)
            fade->setEasingCurve(QEasingCurve::InOutQuad);
        group->addAnimation(fade);
        // A row deleted with the list ends its own fade.
        connect(group, &QAbstractAnimation::finished, row, [row] {
            row->hide();
            row->deleteLater();
        });
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// A job listed twice is skipped the second time, as it has already left m_datasource. The
// remaining rows close up only at the next reloadData.
void ZQYoutubeView::removeVideos(const QList<std::shared_ptr<KWYoutubeNode>> &jobs)
{
    QList<KWYoutubeCell *> rows;
    for (const auto &job : jobs) {
        if (!job || !m_datasource.contains(job))
            continue;
        if (KWYoutubeCell *cell = job->cell()) {
            detachRow(job);
            rows << cell;
        }
        m_datasource.removeAll(job);
    }
    if (!rows.isEmpty())
        fadeOutAndDelete(rows, kRemoveManyMs, false);
}

void ZQYoutubeView::removeFinishedVideo()
{
    // Collected first, because removeVideos changes the list this loop walks.
    QList<std::shared_ptr<KWYoutubeNode>> finished;
    for (const auto &job : m_datasource) {
        if (job->state() == KWYoutubeNodeStateFinished)
            finished << job;
    }
    removeVideos(finished);
}

void ZQYoutubeView::removeAllVideo()
{
    const QList<std::shared_ptr<KWYoutubeNode>> all = m_datasource;   // removeVideos changes the list
    removeVideos(all);
}

// ---- Row callbacks ----

void ZQYoutubeView::youtubeCellSelected(KWYoutubeCell *cell)
{
    // Clears the other rows only; the clicked row's own mark is not touched here.
    for (const auto &job : m_datasource) {
        if (job->cell() && job->cell() != cell)
            job->cell()->setIsSelected(false);
    }
    if (const auto job = cell->data(); job && m_delegate)
        m_delegate->selectYoutubeNode(job);
}

void ZQYoutubeView::youtubeCellPlay(KWYoutubeCell *cell)
{
    // Unlike a plain selection this clears every row, the played one included. The delegate then
    // hears of the selection before the play request.
    for (const auto &job : m_datasource) {
        if (job->cell())
            job->cell()->setIsSelected(false);
    }
    if (const auto job = cell->data(); job && m_delegate) {
        m_delegate->selectYoutubeNode(job);
        m_delegate->playYoutubeNode(job);
    }
}

void ZQYoutubeView::youtubeCellSkipped(KWYoutubeCell *cell)
{
    if (const auto job = cell->data(); job && m_delegate)
        m_delegate->skippedYoutubeNode(job);
}

void ZQYoutubeView::youtubeCellRemove(KWYoutubeCell *cell)
{
    // This copy holds the job after it leaves the list.
    const auto job = cell->data();
    if (!job)
        return;
    if (m_delegate)
        m_delegate->removeYoutubeNode(job);
    // The delegate may already have removed the job through this list, in which case its row has
    // been dealt with and must not be faded again.
    if (!m_datasource.contains(job))
        return;
    detachRow(job);
    m_datasource.removeAll(job);
    fadeOutAndDelete({cell}, kRemoveOneMs, true);
    // The removed row is out of the list by now, so it fades where it stands while the rows below
    // move up: with the second of three removed, the third goes from y 170 to 85. The reload also
    // clears the selection and scrolls to the end.
    reloadData();
}
