// What stands behind the Focuser facade: the parts that live while the
// adapter is open, the operation thread and the shared state it publishes.
#pragma once

#include "focuser/Focuser.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace focuser {

class GuardedAdapter;
class PositionSampler;
class PulseTimer;
class Watchdog;

// The adapter and the threads around it. Callers on other threads hold a
// share while they use it, so close() cannot pull it from under them.
struct OpenParts {
    std::unique_ptr<GuardedAdapter> adapter;
    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<PulseTimer> timer;
    std::unique_ptr<PositionSampler> sampler;

    explicit OpenParts(std::unique_ptr<GuardedAdapter> opened);
    ~OpenParts();
};

class Focuser::Core {
public:
    ~Core();

    bool open(const std::string &libraryPath);
    void close();
    bool isOpen() const;
    std::string lastError() const;

    std::optional<double> readPosition();
    std::optional<std::string> readRawText();

    bool startTimedMove(Direction direction, int speed, int ms);
    bool startMoveTo(double target);
    bool startCalibration();
    void stop();
    bool waitIdle(int timeoutMs);

    Status status() const;
    void setCallbacks(Callbacks callbacks);
    void setPositionerSettings(const PositionerSettings &settings);
    PositionerSettings positionerSettings() const;
    MotionModel motionModel() const;
    void setMotionModel(const MotionModel &model);
    bool setLed(Led led);
    bool setPwmFrequency(PwmFrequency frequency);

private:
    struct Job {
        Operation operation = Operation::None;
        Direction direction = Direction::Forward;
        int speed = 0;
        int ms = 0;
        double target = 0;
    };

    std::shared_ptr<OpenParts> parts() const;
    bool submit(const Job &job);
    bool refuse(Operation operation, const std::string &why, std::optional<double> target = std::nullopt);
    std::optional<std::string> whyNot(const Job &job) const;

    void work(std::shared_ptr<OpenParts> parts);
    std::optional<Job> nextJob(OpenParts &parts);
    Result runJob(OpenParts &parts, const Job &job);
    Result timedMove(OpenParts &parts, const Job &job);
    Result calibrate(OpenParts &parts);
    Result moveTo(OpenParts &parts, const Job &job);
    void publish(const Result &result);
    void progress(const Progress &report);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<OpenParts> parts_;
    std::thread worker_;
    bool quit_ = false;
    std::optional<Job> job_;
    std::atomic<bool> cancelled_{false};
    Status status_;
    Callbacks callbacks_;
    PositionerSettings settings_;
    MotionModel model_;
    std::string lastError_;
    // The direction of the last run; the operation thread's alone.
    std::optional<Direction> lastDirection_;
};

} // namespace focuser
