/*
 * Supplies the adapter library's entry points as plain functions that forward to one shared
 * FakeZelcor, which records each call and answers from scripts. The X-macro lists generate one
 * function for each void or value entry and place them all in a ZelcorEntryPoints. The micrometer
 * read goes through read(), which records the call through answer() and then fills the buffer. All
 * state sits behind one mutex, and answer() releases it only while the observer runs.
 */
#include "support/FakeZelcor.h"

#include <cstring>

namespace {
FakeZelcor &fake()
{
    return FakeZelcor::instance();
}

// #name turns the entry's name into its recorded text: FAKE_VOID records the bare name and
// FAKE_VALUE appends the argument, so a value of 255 gives "Zelcor_FocuserSpeed(255)".
#define FAKE_VOID(name)                                                                                                \
    std::int16_t fake_##name()                                                                                         \
    {                                                                                                                  \
        return fake().answer(QStringLiteral(#name));                                                                   \
    }
#define FAKE_VALUE(name)                                                                                               \
    std::int16_t fake_##name(std::int16_t value)                                                                       \
    {                                                                                                                  \
        return fake().answer(QStringLiteral(#name), QString::number(value));                                           \
    }
ZELCOR_VOID_FUNCTIONS(FAKE_VOID)
ZELCOR_VALUE_FUNCTIONS(FAKE_VALUE)
#undef FAKE_VOID
#undef FAKE_VALUE

std::int16_t fake_Zelcor_MicPosition(std::uint8_t *buffer)
{
    return fake().read(buffer);
}
} // namespace

FakeZelcor &FakeZelcor::instance()
{
    // A function-local static, built on first use, so every entry point reaches the same object.
    static FakeZelcor fakeAdapter;
    return fakeAdapter;
}

// Afterwards every function answers the default of 1 in answer(), and readings leave the buffer
// untouched.
void FakeZelcor::reset()
{
    const std::lock_guard lock(mutex_);
    calls_.clear();
    results_.clear();
    queued_.clear();
    reading_.clear();
    queuedReadings_.clear();
    observer_ = {};
}

void FakeZelcor::setResult(const QString &function, std::int16_t result)
{
    const std::lock_guard lock(mutex_);
    results_[function] = result;
}

void FakeZelcor::queueResults(const QString &function, const QList<std::int16_t> &results)
{
    // Values are appended, so values queued earlier are answered first.
    const std::lock_guard lock(mutex_);
    for (std::int16_t r : results)
        queued_[function].enqueue(r);
}

void FakeZelcor::setCallObserver(CallObserver observer)
{
    const std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void FakeZelcor::setReading(const QByteArray &text)
{
    const std::lock_guard lock(mutex_);
    reading_ = text;
}

void FakeZelcor::queueReadings(const QList<QByteArray> &texts)
{
    const std::lock_guard lock(mutex_);
    for (const QByteArray &t : texts)
        queuedReadings_.enqueue(t);
}

QStringList FakeZelcor::calls() const
{
    const std::lock_guard lock(mutex_);
    return calls_;
}

void FakeZelcor::clearCalls()
{
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

QStringList FakeZelcor::commands() const
{
    const std::lock_guard lock(mutex_);
    QStringList result;
    for (const QString &c : calls_) {
        // Micrometer reads are recorded with no argument, so an exact comparison with the bare
        // name removes them all.
        if (c != QLatin1String("Zelcor_MicPosition"))
            result << c;
    }
    return result;
}

std::int16_t FakeZelcor::answer(const QString &function, const QString &argument)
{
    std::unique_lock lock(mutex_);
    const QString call = argument.isEmpty() ? function : QStringLiteral("%1(%2)").arg(function, argument);
    calls_ << call;
    if (observer_) {
        // A copy, called without the lock: the observer may replace itself
        // or script the fake.
        const CallObserver observer = observer_;
        lock.unlock();
        observer(call);
        lock.lock();
    }
    // The queue comes first, then the persistent result, then 1. After queueResults(f, {0}) and
    // setResult(f, 5), f answers 0, then 5 each time after that. Indexing also leaves an empty
    // queue stored for every function that was called.
    QQueue<std::int16_t> &queue = queued_[function];
    if (!queue.isEmpty())
        return queue.dequeue();
    return results_.value(function, 1);
}

std::int16_t FakeZelcor::read(std::uint8_t *buffer)
{
    // answer() takes the mutex itself, and std::mutex cannot be locked twice by one thread, so the
    // lock here is taken only after it returns.
    const std::int16_t result = answer(QStringLiteral("Zelcor_MicPosition"));
    const std::lock_guard lock(mutex_);
    const QByteArray text = queuedReadings_.isEmpty() ? reading_ : queuedReadings_.dequeue();
    // An empty text still counts as a recorded call with its scripted result; only the buffer is
    // left as it was.
    if (text.isEmpty())
        return result;
    // At most kMicBufferSize bytes are copied. A four-byte text fills bytes 0 to 3 and zeroes byte
    // 4, while a text of kMicBufferSize bytes or more fills the buffer with no zero.
    const int n = std::min<int>(int(text.size()), kMicBufferSize);
    std::memcpy(buffer, text.constData(), size_t(n));
    if (n < kMicBufferSize)
        buffer[n] = 0;
    return result;
}

ZelcorEntryPoints FakeZelcor::entryPoints() const
{
    ZelcorEntryPoints e;
// Every entry in the three lists needs a matching fake_ function above, or this does not compile;
// the buffer list relies on fake_Zelcor_MicPosition.
#define FAKE_ENTRY(name) e.name = &fake_##name;
    ZELCOR_VOID_FUNCTIONS(FAKE_ENTRY)
    ZELCOR_VALUE_FUNCTIONS(FAKE_ENTRY)
    ZELCOR_BUFFER_FUNCTIONS(FAKE_ENTRY)
#undef FAKE_ENTRY
    return e;
}
