// The Qt and standard headers most tests include, compiled once for every
// group of test executables that link the same libraries (see
// tests/TestRules.cmake). Qt defines QT_<MODULE>_LIB for each module a target
// links, so a group gets the widget and network headers only when it links
// those modules. Tests still include what they use themselves.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QWidget>
#endif

#ifdef QT_NETWORK_LIB
#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>
#endif

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
