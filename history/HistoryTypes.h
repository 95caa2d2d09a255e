// What the focuser's history holds: readings, motor runs, calibrations and
// moves, each with its wall-clock time (ms since the epoch, UTC) and the
// program that recorded it. QtCore only, so the window, both servers and the
// command line share it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace history {

// The program that held the adapter when the record was made.
enum class Program : int { Window = 1, Indi = 2, Alpaca = 3, Other = 9 };

// How a reading came to be taken.
enum class ReadingSource : int {
    Read = 1,        // a single read asked for by the user
    Continuous = 2,  // continuous reading
    Move = 3,        // the samples of a go-to or a client's move
    Calibration = 4, // the samples of a calibration
    Client = 5,      // a reading a server's client asked for
};

QString programName(Program program);
QString sourceName(ReadingSource source);
// The program's code from a stored number; Other for one this version does
// not know (a later version's).
Program programFromCode(int code);
ReadingSource sourceFromCode(int code);

struct ReadingRecord {
    qint64 ms = 0;
    double position = 0;
    ReadingSource source = ReadingSource::Read;
    Program program = Program::Window;
};

struct RunRecord {
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool forward = true;
    int speed = 0;
    Program program = Program::Window;
};

struct CalibrationRecord {
    qint64 ms = 0;
    Program program = Program::Window;
    // The adapter library the calibration was made through (its canonical
    // path), so that a focuser on another library is never given its model.
    QString library;
    // The motion model as focuser::modelTexts() writes it, one speed a text,
    // joined with ';'.
    QString model;
};

struct MoveRecord {
    qint64 ms = 0; // when the move ended
    Program program = Program::Window;
    double target = 0;
    QString outcome; // "arrived", "stalled", "cancelled", "gave up", "failed", ...
    int passes = 0;
    double elapsedMs = 0;
    std::optional<double> error; // target minus where it ended, when read
    QString message;
};

} // namespace history
