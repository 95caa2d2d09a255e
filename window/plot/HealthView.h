// The focuser's health over the nights, beside the position plot: every
// calibration recorded through this adapter library (by any program), with
// its rate, dead time and backlash at each speed, newest first, and a plain
// warning above them when the latest departs from the usual
// (history/Health.h).
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QTableWidget;

class HealthView : public QWidget {
    Q_OBJECT
public:
    HealthView(QString storePath, std::function<QString()> library, QWidget *parent = nullptr);

    // Reads the record again; the tab does so whenever it is shown.
    void refresh();
    // What the record could not do (a damaged file set aside, a folder that
    // cannot be written), shown above the table.
    void setProblem(const QString &problem);

    QString warningText() const;
    const QTableWidget &table() const { return *table_; }
    // The table scrolls: the tab asks no room of the window, whose smallest
    // size the other tabs decide.
    QSize minimumSizeHint() const override { return {0, 0}; }
    QSize sizeHint() const override { return {0, 0}; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString storePath_;
    std::function<QString()> library_;
    QString problem_;
    QLabel *warnings_ = nullptr;
    QTableWidget *table_ = nullptr;
};
