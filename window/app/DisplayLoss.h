// Qt ends the process with exit() when the window's display goes away (the X
// server ends or drops the connection, a desktop's force-quit kills the
// connection, Xlib's fatal I/O error handler runs, the Wayland compositor
// goes), and when its event loop ends in any other way: the motor must not
// run on. Registered here, the window's last words on exit() switch the
// motor off at once (with no lock, from whichever thread calls exit()), and
// on the window's own thread also store the settings and close the adapter
// (OrvaneFocus::Display_Lost). The exit status stays the one Qt gave. The
// same is done when the guard goes (the event loop returned without the
// window's close).
#pragma once

class OrvaneFocus;

class CloseAdapterOnExit {
public:
    explicit CloseAdapterOnExit(OrvaneFocus &window);
    ~CloseAdapterOnExit();
    CloseAdapterOnExit(const CloseAdapterOnExit &) = delete;
    CloseAdapterOnExit &operator=(const CloseAdapterOnExit &) = delete;
};
