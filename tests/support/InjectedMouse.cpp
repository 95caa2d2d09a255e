#include "support/InjectedMouse.h"

#include <QByteArray>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

InjectedMouse::InjectedMouse() : dir_(QStringLiteral("/dev/shm/nelvaris-mouse-XXXXXX"))
{
    const QByteArray path = devicePath().toLocal8Bit();
    // Read and write: the FIFO always has a writer, so the program never sees
    // an end of file however the test goes.
    if (dir_.isValid() && ::mkfifo(path.constData(), 0600) == 0)
        fd_ = ::open(path.constData(), O_RDWR | O_NONBLOCK);
}

InjectedMouse::~InjectedMouse()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool InjectedMouse::clickAt(QPoint point)
{
    // The plugin moves relatively from the screen's top left corner and drops
    // the first motion it sees; a large move to the corner absorbs that.
    return report({{EV_REL, REL_X, -100000}, {EV_REL, REL_Y, -100000}})
           && report({{EV_REL, REL_X, point.x()}, {EV_REL, REL_Y, point.y()}}) && report({{EV_KEY, BTN_LEFT, 1}})
           && report({{EV_KEY, BTN_LEFT, 0}});
}

bool InjectedMouse::report(std::initializer_list<Change> changes)
{
    QByteArray bytes;
    auto append = [&bytes](Change c) {
        input_event event{};
        event.type = c.type;
        event.code = c.code;
        event.value = c.value;
        bytes.append(reinterpret_cast<const char *>(&event), sizeof event);
    };
    for (Change c : changes)
        append(c);
    append({EV_SYN, SYN_REPORT, 0});
    return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
}
