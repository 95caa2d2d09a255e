// A mouse for a child program: a FIFO that Qt's evdevmouse input plugin reads
// as if it were a mouse device (the plugin only takes paths under /dev/).
// Nothing in the program knows about it; Qt itself loads the plugin from
// QT_QPA_GENERIC_PLUGINS, set to pluginArgument().
#pragma once

#include <QPoint>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>

class InjectedMouse {
public:
    InjectedMouse();
    ~InjectedMouse();
    InjectedMouse(const InjectedMouse &) = delete;
    InjectedMouse &operator=(const InjectedMouse &) = delete;

    bool isValid() const { return fd_ >= 0; }
    QString devicePath() const { return dir_.filePath(QStringLiteral("mouse")); }
    // Every report is delivered as it comes: the plugin would otherwise merge
    // the moves before the click with the first one, which it drops.
    QString pluginArgument() const { return QStringLiteral("evdevmouse:%1:nocompress").arg(devicePath()); }

    // A left click at a point of the screen.
    bool clickAt(QPoint point);

private:
    struct Change {
        unsigned short type;
        unsigned short code;
        int value;
    };
    bool report(std::initializer_list<Change> changes);

    QTemporaryDir dir_;
    int fd_ = -1;
};
