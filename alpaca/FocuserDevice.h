// Focuser device 0 on the focuser core: connection, position in steps, moves
// and halt, and the settings that give the steps their meaning.
//
// Every member may be called from any of the HTTP server's threads at once.
// Nothing but connecting waits on the adapter: the position comes from the
// core's latest reading (a new one is asked for, off the caller's thread, at
// every look while the focuser stands still), and halt() switches the motor
// off from the caller's thread at once.
//
// A move while another runs is refused (InvalidOperation), not retargeted:
// the client halts first, or waits until IsMoving is False; nothing is sent
// to the motor then. A target beyond 0 or MaxStep goes to that end. Where a
// move ends, and the position reported there, follow the core's rule
// (focuser::settledPosition), the same as the INDI driver's.
#pragma once

#include "alpaca/AlpacaAnswer.h"
#include "alpaca/ServerSettings.h"
#include "servers/BackgroundSaver.h"
#include "servers/FocuserRecorder.h"
#include "servers/GuardedFocuser.h"
#include "servers/StepScale.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace alpaca {

class FocuserDevice {
public:
    struct Options {
        QString adapterPath;   // --adapter, empty for the usual search
        bool simulate = false; // --simulate: the simulated focuser whatever the settings say
    };

    explicit FocuserDevice(const Options &options);
    // Joins a connection under way; closes the adapter (motor off) and waits
    // for the close.
    ~FocuserDevice();
    FocuserDevice(const FocuserDevice &) = delete;
    FocuserDevice &operator=(const FocuserDevice &) = delete;

    bool connected() const { return connected_; }
    // Connected=True opens the adapter before it answers; Connect() returns
    // at once and Connecting tells when it has finished: False, or once
    // after a failed connection, the error that ended it.
    Answer setConnected(bool on);
    Answer startConnecting();
    Answer connecting();
    // Motor off at once and disconnected when it answers; the adapter closes
    // right after, and a new connection waits for that: a client's
    // disconnection leaves nothing running. While the adapter refuses to
    // switch the motor off: MotorOffRefused, still connected, the adapter
    // open and the off command sent again until it answers.
    Answer disconnect();

    Answer isMoving() const;
    Answer position();
    Answer move(int steps);
    // Motor off at once; it answers without waiting for anything else.
    // IsMoving stays True until the focuser has come to rest and been read
    // there (some tens of milliseconds), and Position is then that reading.
    // A Move meanwhile waits for that rest.
    Answer halt();
    // Motor off at once, whatever runs, and nothing else: the first step of
    // a disconnection, taken before the rest may wait. Any thread.
    void stopMotor() { core().stop(); }
    // IsMoving, Position and the time of the look, as one list of
    // name/value pairs.
    Answer deviceState();

    // What the setup page shows of the focuser: the connection, whether it
    // moves, the position as Position reports it and the micrometer's own
    // reading (validated and as its text came), of a reading taken for the
    // look when the focuser is at rest. Waits for that reading (up to a
    // second): never on the event thread.
    struct Look {
        bool connected = false;
        bool moving = false;
        std::optional<int> position;
        std::optional<double> reading;
        std::optional<std::string> text;
    };
    Look look();

    ServerSettings settings() const;
    // The setup page's values: refused (`problem` says what is wrong with
    // them) or taken, from the next move on. Taken values are written on the
    // saver's thread, never under a lock that a stop or a read needs; the
    // answer waits a little for the disk and says when they were not
    // written (`unsaved`), or not yet (`pending`). Either way they stay in
    // use until the server ends.
    struct Applied {
        QString problem;
        QString unsaved;
        bool pending = false;
    };
    Applied applySettings(const ServerSettings &changed);
    // Why the last settings (or motion model) did not reach the disk, or
    // empty.
    QString unsavedSettings() const;
    // The adapter library the next connection opens.
    QString libraryPath() const;
    bool simulationForced() const { return options_.simulate; }

    // Motor off and adapter closed for good, then what is still being
    // written given a moment to reach the disk: the last step before the
    // process ends. Any thread.
    void shutDown();

private:
    focuser::Focuser &core() { return focuser_.core(); }
    const focuser::Focuser &core() const { return const_cast<servers::GuardedFocuser &>(focuser_).core(); }
    Answer connectNow();
    // Why a connection found no library at `path`, and what to do.
    QString missingLibrary(const QString &path) const;
    void applyPositionerSettings();
    void keepMotionModel();
    // An operation runs that no Halt has ended yet. A halted one still
    // lets its focuser come to rest and read where it stands (some tens of
    // milliseconds) after the motor went off; a Move waits for that.
    bool movingUnhalted(const focuser::Status &status) const;
    // IsMoving: an operation runs (a halted one until its reading at rest),
    // or the motor may still run.
    static bool moving(const focuser::Status &status);
    static Answer notConnected();

    const Options options_;
    mutable std::mutex mutex_;  // settings_ and scale_; never held while writing
    std::mutex connectMutex_;   // one connection or disconnection at a time
    std::mutex commandMutex_;   // one move's checks and start at a time
    std::mutex connectorMutex_; // connector_
    std::mutex failureMutex_;   // connectFailure_ with connecting_'s end
    ServerSettings settings_;
    servers::StepScale scale_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> connecting_{false};
    // The core's finishedCount when a Halt ended the operation then running:
    // that operation has ended for the client whatever the core still does.
    static constexpr std::uint64_t kNoHalt = ~std::uint64_t(0);
    std::atomic<std::uint64_t> haltedBefore_{kNoHalt};
    std::thread connector_;
    std::thread closer_;    // closing the adapter after a disconnection; connectMutex_
    Answer connectFailure_; // of the last Connect(), until Connecting tells it
    // Before the core: the core's last model is handed to it as it closes.
    servers::BackgroundSaver saver_;
    // Before the core, which calls it, so that the core ends first.
    servers::FocuserRecorder recorder_;
    std::string libraryInUse_; // the adapter library the core opened; connectMutex_
    servers::GuardedFocuser focuser_;
};

} // namespace alpaca
