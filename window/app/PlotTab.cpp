/*
 * Reparents the plot page and the stop button to the tab and lays them out by hand on every
 * resize.
 */
#include "window/app/PlotTab.h"

#include <QPushButton>

#include <algorithm>

PlotTab::PlotTab(QWidget *plotPage, QPushButton *stop, QWidget *parent) : QWidget(parent), page_(plotPage), stop_(stop)
{
    page_->setParent(this);
    stop_->setParent(this);
}

void PlotTab::resizeEvent(QResizeEvent *event)
{
    const int margin = 4;
    const QSize button = stop_->sizeHint();
    // For example, with height 300 and a button 23 high, the row sits at 273 and the page is 269
    // high; max keeps both at zero or more.
    const int rowTop = std::max(0, height() - button.height() - margin);
    stop_->setGeometry(margin, rowTop, button.width(), button.height());
    page_->setGeometry(0, 0, width(), std::max(0, rowTop - margin));
    QWidget::resizeEvent(event);
}
