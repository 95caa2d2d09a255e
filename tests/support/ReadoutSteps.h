// What the readout and setpoint tests do to a window under test, in the
// user's terms: take a reading, let the poll timer tick, pick a setpoint.
#pragma once

#include "support/WindowFixture.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>

// "Read Focus Position" with the micrometer sending `bytes` (copied into the
// buffer as they are, so zero bytes can be scripted).
inline void readFocus(WindowFixture &f, const QByteArray &bytes)
{
    f.fake().queueReadings({bytes});
    f.ui().cmdReadFocus->click();
}

// One tick of the poll timer with the micrometer sending `bytes`.
inline void tickWith(WindowFixture &f, const QByteArray &bytes)
{
    f.fake().queueReadings({bytes});
    emit f.ui().tmrRead->Timer();
}

inline void selectSetpoint(WindowFixture &f, int n)
{
    f.ui().cboSP->setCurrentIndex(n - 1);
}

inline QColor setpointBackground(WindowFixture &f)
{
    return f.ui().txtSP->palette().color(QPalette::Base);
}

inline const QColor kPureGreen{0, 255, 0};
inline const QColor kPureYellow{255, 255, 0};

// The setpoint box's normal colour: the window background of the palette in
// force now.
inline QColor normalBackground()
{
    return QApplication::palette().color(QPalette::Base);
}

// Makes `locale` the user's locale for the life of the scope.
class DefaultLocaleScope {
public:
    explicit DefaultLocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocaleScope() { QLocale::setDefault(saved_); }
    DefaultLocaleScope(const DefaultLocaleScope &) = delete;
    DefaultLocaleScope &operator=(const DefaultLocaleScope &) = delete;

private:
    QLocale saved_;
};
