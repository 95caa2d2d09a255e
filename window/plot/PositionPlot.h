// The plot of the focuser's position over time, painted from the history:
// the readings as a line with a dot per sample where they are few enough to
// tell apart, the selected setpoint as a line within its green and yellow
// bands, the motor's runs as marks along the bottom. It paints only while it
// is shown; a new reading while it is hidden costs nothing here. Night vision
// paints it in reds on black.
#pragma once

#include "window/plot/PositionHistory.h"

#include <QWidget>

#include <functional>

class QComboBox;

class PositionPlot : public QWidget {
public:
    // `now` gives the time on the history's clock.
    PositionPlot(const plot::PositionHistory &history, std::function<qint64()> now, QWidget *parent = nullptr);

    // Something new in the history: repainted soon, if shown.
    void historyChanged();
    void setNight(bool night);
    bool night() const { return night_; }
    // How far back the plot looks.
    void setSpanMs(qint64 ms);
    qint64 spanMs() const { return spanMs_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const plot::PositionHistory &history_;
    std::function<qint64()> now_;
    qint64 spanMs_ = 10 * 60 * 1000;
    bool night_ = false;
};

// The plot's page: a choice of how far back it looks, above the plot.
QWidget *createPlotPage(PositionPlot *plot, QWidget *parent);
