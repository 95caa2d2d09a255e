// A scripted stand-in for the adapter library. It records every call with its
// argument, in order, and answers with scripted results and micrometer texts.
// The program's own binding calls it through ordinary entry points, so the
// binding code under test is the one the program runs. The core calls it
// from its own threads (a pulse's end, the watchdog) as the test looks on,
// so every member takes the one lock.
#pragma once

#include "adapter/ZelcorBinding.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>
#include <mutex>

class FakeZelcor {
public:
    static FakeZelcor &instance();

    // Forget calls and scripts: every function succeeds (1), no reading.
    void reset();

    // Every later call of `function` (e.g. "Zelcor_Open") answers `result`.
    void setResult(const QString &function, std::int16_t result);
    // The next calls of `function` answer these, then the persistent result.
    void queueResults(const QString &function, const QList<std::int16_t> &results);

    // The micrometer text of every later reading, NUL-terminated when shorter
    // than nine bytes; an empty text leaves the buffer untouched.
    void setReading(const QByteArray &text);
    // The next readings, then the persistent one. Each entry is copied into
    // the buffer as is (up to nine bytes), so exact byte patterns can be
    // scripted; a text shorter than nine bytes gets its terminating zero.
    void queueReadings(const QList<QByteArray> &texts);

    // "Zelcor_Open", "Zelcor_FocuserSpeed(255)", "Zelcor_MicPosition", ...
    QStringList calls() const;
    // The calls other than micrometer reads.
    QStringList commands() const;
    void clearCalls();

    ZelcorEntryPoints entryPoints() const;

    // Called with each call's text (as calls() lists it) once the call is
    // recorded and before it answers, so a test can look at the program's
    // state at that moment or act on it. reset() removes it.
    using CallObserver = std::function<void(const QString &call)>;
    void setCallObserver(CallObserver observer);

    // Used by the entry points.
    std::int16_t answer(const QString &function, const QString &argument = {});
    std::int16_t read(std::uint8_t *buffer);

private:
    FakeZelcor() = default;

    mutable std::mutex mutex_;
    QStringList calls_;
    QHash<QString, std::int16_t> results_;
    QHash<QString, QQueue<std::int16_t>> queued_;
    QByteArray reading_;
    QQueue<QByteArray> queuedReadings_;
    CallObserver observer_;
};
