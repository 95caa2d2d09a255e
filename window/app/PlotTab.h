// The Plot tab: the plot's own page above a bottom row that holds a stop,
// so that the motor can be stopped while the plot is watched.
#pragma once

#include <QWidget>

class QPushButton;

class PlotTab : public QWidget {
public:
    PlotTab(QWidget *plotPage, QPushButton *stop, QWidget *parent = nullptr);

protected:
    // Placed by hand, as on the other tabs: a layout would give the tab a
    // minimum size and change the window's designed geometry.
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *page_;
    QPushButton *stop_;
};
