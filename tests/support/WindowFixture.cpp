/*
 * Builds OrvaneFocus windows in the test process against the fake adapter and a settings file in
 * the fixture's own folder. The constructor redirects XDG_STATE_HOME, resets the fake and routes
 * messages and process ends into the fixture. The destructor destroys the window before unhooking
 * those sinks, then restores the variable. open() and reopen() create a fresh settings store with
 * a window over it, while preset(), stored() and storedKeys() read and write the same ini file
 * directly.
 */
#include "support/WindowFixture.h"

#include <QFile>

#include "window/app/ProcessEnd.h"
#include "window/form/Message.h"

#include <QSettings>
#include <QTest>

// The old XDG_STATE_HOME value is kept for the destructor to put back.
WindowFixture::WindowFixture() : stateHome_(qgetenv("XDG_STATE_HOME"))
{
    // A focuser history of this window's own, as on a first start: the plot
    // and the shared calibration start empty whatever an earlier window of
    // the same test recorded. A test of the history records into
    // history::defaultPath() after making the fixture.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("state"))));
    FakeZelcor::instance().reset();
    setMessageSink([this](const QString &text, const QString &title) { messages_ << Message{text, title}; });
    // A requested process end is recorded with its status instead of ending the test process.
    setProcessEnd([this](int status) {
        ended_ = true;
        exitStatus_ = status;
    });
}

WindowFixture::~WindowFixture()
{
    // The window goes first, so anything it reports while being destroyed still reaches the sinks.
    window_.reset();
    setMessageSink({});
    setProcessEnd({});
    qputenv("XDG_STATE_HOME", stateHome_);
}

QString WindowFixture::iniPath() const
{
    return dir_.filePath(QStringLiteral("Nelvar.ini"));
}

void WindowFixture::preset(const QString &key, const QString &text)
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("User/") + key, text);
}

QString WindowFixture::stored(const QString &key, const QString &missing) const
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    const QVariant v = ini.value(QStringLiteral("User/") + key);
    // A key never written returns `missing`, not an empty string.
    return v.isValid() ? v.toString() : missing;
}

QStringList WindowFixture::storedKeys() const
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("User"));
    // Only keys directly in the User group, without the prefix.
    return ini.childKeys();
}

OrvaneFocus &WindowFixture::open()
{
    binding_ = std::make_unique<ZelcorBinding>(FakeZelcor::instance().entryPoints());
    return open(*binding_);
}

bool WindowFixture::openShown()
{
    OrvaneFocus &w = open();
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    // Calls made while opening and showing are dropped, so a test sees only what follows.
    fake().clearCalls();
    return true;
}

OrvaneFocus &WindowFixture::open(ZelcorBinding &binding)
{
    // The store is made before the window, which is given *store_ and must not outlive it.
    store_ = std::make_unique<SettingsStore>(iniPath());
    window_ = std::make_unique<OrvaneFocus>(binding, *store_);
    return *window_;
}

OrvaneFocus &WindowFixture::reopen()
{
    // Window before store, for the same reason; ended_ is cleared so a new window starts without a
    // recorded end.
    window_.reset();
    store_.reset();
    ended_ = false;
    return open();
}

OrvaneFocus &WindowFixture::reopen(ZelcorBinding &binding)
{
    window_.reset();
    store_.reset();
    ended_ = false;
    return open(binding);
}

void WindowFixture::close()
{
    // Needs a window opened by open() or reopen().
    window_->close();
}

QStringList WindowFixture::messageTexts() const
{
    QStringList texts;
    for (const Message &m : messages_)
        texts << m.first;
    return texts;
}
