// The targets both servers' client-loop tests move to, as an imaging
// program's loop does: one and two steps away, ten, a thousand, either way;
// either end; and beyond either end. The focuser's steps 0..kMaxStep are set
// around the simulated focuser's start (step kStartStep), so that moves to
// either end take a second, not half a minute.
#pragma once

#include <QTest>

namespace clientloop {

inline constexpr int kMaxStep = 3000;
inline constexpr int kStartStep = 1200;
// What the loop allows, as imaging programs do.
inline constexpr int kLoopLimitMs = 60000;

enum class Target { Offset, Zero, Maximum, BelowZero, AboveMaximum };

// The rows, in the columns "kind" and "offset" (from where the focuser
// stands, for Offset). `maximum` names the top end in the rows' names;
// `belowZero` and `aboveMaximum` say what a target beyond each end comes to.
inline void addTargetRows(const char *maximum, const char *belowZero, const char *aboveMaximum)
{
    QTest::addColumn<Target>("kind");
    QTest::addColumn<int>("offset");
    for (const int offset : {1, -1, 2, -2, 10, -10, 1000, -1000})
        QTest::addRow("%+d steps", offset) << Target::Offset << offset;
    QTest::newRow("0") << Target::Zero << 0;
    QTest::addRow("%s", maximum) << Target::Maximum << 0;
    QTest::addRow("below 0: %s", belowZero) << Target::BelowZero << 0;
    QTest::addRow("above %s: %s", maximum, aboveMaximum) << Target::AboveMaximum << 0;
}

// The step a row moves to from `from`; an Offset of 0 goes back to the
// middle.
inline double targetOf(Target kind, int offset, double from)
{
    switch (kind) {
    case Target::Offset:
        return offset == 0 ? kMaxStep / 2 : from + offset;
    case Target::Zero:
        return 0;
    case Target::Maximum:
        return kMaxStep;
    case Target::BelowZero:
        return -50;
    case Target::AboveMaximum:
        return kMaxStep + 50;
    }
    return from;
}

} // namespace clientloop

Q_DECLARE_METATYPE(clientloop::Target)
