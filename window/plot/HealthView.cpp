/*
 * Fills a calibration table and a text label from the focuser's recorded history. Each refresh
 * reads the records afresh, clears the table, and adds one row per speed of each record, starting
 * from the last record. Above the table it writes the current problem, then one status line, then
 * the health warnings computed from all the records. refresh runs whenever the view is shown and
 * whenever setProblem changes the problem text.
 */
#include "window/plot/HealthView.h"

#include "focuser/ModelText.h"
#include "history/CoreRecords.h"
#include "history/Health.h"
#include "history/HistoryQueries.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QStringList kColumns = {
    QStringLiteral("Calibrated"),
    QStringLiteral("By"),
    QStringLiteral("Speed"),
    QStringLiteral("Rate fwd / rev (units/s)"),
    QStringLiteral("Dead time fwd / rev (ms)"),
    QStringLiteral("Backlash fwd / rev (ms)"),
};

// Both values use the same number of decimals; pair(2.5, 2.4, 4) gives "2.5000 / 2.4000".
QString pair(double forward, double reverse, int decimals)
{
    return QStringLiteral("%1 / %2").arg(forward, 0, 'f', decimals).arg(reverse, 0, 'f', decimals);
}

QString speedName(int speed)
{
    // Only the full-speed value is shown by name; any other speed is shown as its number.
    return speed == focuser::kFullSpeed ? QStringLiteral("full") : QString::number(speed);
}

} // namespace

HealthView::HealthView(QString storePath, std::function<QString()> library, QWidget *parent)
    : QWidget(parent), storePath_(std::move(storePath)), library_(std::move(library))
{
    setObjectName(QStringLiteral("HealthView"));
    warnings_ = new QLabel(this);
    warnings_->setObjectName(QStringLiteral("lblHealth"));
    warnings_->setWordWrap(true);
    // The column count comes from kColumns, so the cells built in refresh must follow the same
    // order and count.
    table_ = new QTableWidget(0, int(kColumns.size()), this);
    table_->setObjectName(QStringLiteral("tblCalibrations"));
    table_->setHorizontalHeaderLabels(kColumns);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(warnings_);
    layout->addWidget(table_, 1);
}

void HealthView::setProblem(const QString &problem)
{
    problem_ = problem;
    refresh();
}

QString HealthView::warningText() const
{
    return warnings_->text();
}

void HealthView::showEvent(QShowEvent *event)
{
    // The history is read again before the base class handles the event, so the tab never shows
    // rows from an earlier visit.
    refresh();
    QWidget::showEvent(event);
}

void HealthView::refresh()
{
    const std::vector<history::CalibrationRecord> found = history::calibrations(storePath_, 0, library_());
    // Rows from the previous refresh are cleared; without this, each refresh would append
    // duplicates.
    table_->setRowCount(0);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        // The stored model is text separated by ';'. It is split and parsed again for each record,
        // and each of its speeds becomes a row.
        const focuser::MotionModel model = focuser::modelFromTexts(it->model.split(QLatin1Char(';')));
        for (const focuser::SpeedModel &speed : model.speeds) {
            const int row = table_->rowCount();
            table_->insertRow(row);
            // Rates are stored per millisecond and shown per second: 0.0025 per ms becomes
            // "2.5000". Dead time and backlash are rounded to whole ms.
            const QStringList cells = {
                QDateTime::fromMSecsSinceEpoch(it->ms).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                history::programName(it->program),
                speedName(speed.speed),
                pair(speed.forward.ratePerMs * 1000, speed.reverse.ratePerMs * 1000, 4),
                pair(speed.forward.deadMs, speed.reverse.deadMs, 0),
                pair(speed.forward.slackMs, speed.reverse.slackMs, 0),
            };
            for (int column = 0; column < cells.size(); ++column)
                table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    QStringList lines;
    if (!problem_.isEmpty())
        lines << QStringLiteral("The focuser's history: %1").arg(problem_);
    const QStringList warnings = history::healthWarnings(history::models(found));
    // "In line" is written only when there are records and no warnings. When there are no records,
    // the empty-history line is written instead, and any warnings still follow.
    if (found.empty())
        lines << QStringLiteral("No calibration recorded yet.");
    else if (warnings.isEmpty())
        lines << QStringLiteral("The latest calibration is in line with the ones before it.");
    lines << warnings;
    warnings_->setText(lines.join(QLatin1Char('\n')));
}
