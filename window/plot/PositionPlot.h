// The plot of the focuser's position over time, painted from the history:
// the readings as lines in their source's colour, broken where the history
// has a gap, with a mark per sample where they are few enough to tell apart;
// the selected setpoint as a line within its green and yellow bands, never
// thinner than can be seen; the motor's runs as shading and marks along the
// bottom. Positions tick on round values, times on the local clock. Every
// text lies outside the data: the unit and the legend above, the positions
// left, the times below, the last reading's value and time to the right. It
// paints only while it is shown; a new reading while it is hidden costs
// nothing here. Night vision paints it in reds on black.
#pragma once

#include "window/plot/PlotTicks.h"
#include "window/plot/PositionHistory.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

class PositionPlot : public QWidget {
public:
    // `now` gives the time on the history's clock.
    PositionPlot(const plot::PositionHistory &history, std::function<qint64()> now, QWidget *parent = nullptr);

    // Something new in the history: repainted soon, if shown; at a long
    // span, where a reading moves the view by a fraction of a pixel, at most
    // once per pixel's time (and at least once a second).
    void historyChanged();
    void setNight(bool night);
    bool night() const { return night_; }
    // How far back the plot looks.
    void setSpanMs(qint64 ms);
    qint64 spanMs() const { return spanMs_; }
    // The height below which the plot no longer reads (its texts crowd the
    // data out).
    int usableHeight() const;

    // What the last paint showed: the value range of the data area and the
    // ticks on both axes.
    struct Axes {
        double low = 0;
        double high = 0;
        plot::ValueTicks values;
        plot::ClockTicks times;
        QRect area; // where the data is drawn
    };
    const Axes &axes() const { return axes_; }
    // The colour of a source's line, marks and legend entry.
    static QColor sourceColour(plot::Source source, bool night);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const plot::PositionHistory &history_;
    std::function<qint64()> now_;
    qint64 spanMs_ = 10 * 60 * 1000;
    bool night_ = false;
    Axes axes_;
    QElapsedTimer sincePaint_;
    QTimer repaintLater_;
};

// The plot's page: a choice of how far back it looks, above the plot. While
// it is in front of its tab control, a window too low for the plot to read
// grows to fit it, and goes back to its size when another tab comes to the
// front or the window closes.
QWidget *createPlotPage(PositionPlot *plot, QWidget *parent);
