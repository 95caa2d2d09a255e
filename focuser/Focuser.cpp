#include "focuser/Focuser.h"

#include "focuser/FocuserCore.h"

namespace focuser {

Focuser::Focuser() : core_(std::make_unique<Core>()) {}
Focuser::~Focuser() = default;

bool Focuser::open(const std::string &libraryPath) { return core_->open(libraryPath); }
void Focuser::close() { core_->close(); }
bool Focuser::isOpen() const { return core_->isOpen(); }
std::string Focuser::lastError() const { return core_->lastError(); }
std::optional<double> Focuser::readPosition() { return core_->readPosition(); }
std::optional<std::string> Focuser::readRawText() { return core_->readRawText(); }
bool Focuser::startTimedMove(Direction direction, int speed, int ms) { return core_->startTimedMove(direction, speed, ms); }
bool Focuser::startMoveTo(double target) { return core_->startMoveTo(target); }
bool Focuser::startCalibration() { return core_->startCalibration(); }
void Focuser::stop() { core_->stop(); }
bool Focuser::waitIdle(int timeoutMs) { return core_->waitIdle(timeoutMs); }
Status Focuser::status() const { return core_->status(); }
void Focuser::setCallbacks(Callbacks callbacks) { core_->setCallbacks(std::move(callbacks)); }
void Focuser::setPositionerSettings(const PositionerSettings &settings) { core_->setPositionerSettings(settings); }
PositionerSettings Focuser::positionerSettings() const { return core_->positionerSettings(); }
MotionModel Focuser::motionModel() const { return core_->motionModel(); }
void Focuser::setMotionModel(const MotionModel &model) { core_->setMotionModel(model); }
bool Focuser::setLed(Led led) { return core_->setLed(led); }
bool Focuser::setPwmFrequency(PwmFrequency frequency) { return core_->setPwmFrequency(frequency); }

} // namespace focuser
