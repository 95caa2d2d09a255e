// The real indi_nelvaris_focus, run as an INDI server runs it: a child
// process spoken to in the INDI protocol over its standard input and output,
// against the simulated focuser with a scratch configuration, simulator state
// and call log of its own.
#pragma once

#include "IndiStream.h"
#include "support/ChildProcess.h"

#include <functional>
#include <optional>

class DriverProcess {
public:
    // Extra environment for the driver ("ZELCOR_SIM_START", "6.0"), on top of
    // a scratch home, simulator state and call log.
    using Environment = QList<QPair<QString, QString>>;
    explicit DriverProcess(const Environment &extra = {});
    ~DriverProcess();

    // The environment the driver runs in: what a test that starts the driver
    // some other way (through a TCP bridge) hands on.
    QProcessEnvironment environment() const { return child_.environment(); }
    static QString executable();
    QString simLogPath() const { return child_.simLogPath(); }
    // INDI's configuration file of the device, under the scratch home.
    QString configPath() const { return child_.filePath(QStringLiteral("home/.indi/Nelvaris_config.xml")); }
    // Starts the driver with this configuration, as kept by an earlier run.
    bool useConfiguration(const QByteArray &contents);
    QList<SimCall> simCalls() const { return child_.simCalls(); }

    // Starts the driver (again, once it has ended: the messages start
    // afresh, the scratch folder and the simulator's log stay).
    bool start();
    QProcess &process() { return child_.process(); }
    // Closes the test's end of the driver's standard output, as an INDI
    // server that goes away does: the driver's next write fails.
    void closeOutput();

    void send(const QByteArray &xml);
    void getProperties();
    void newSwitch(const QString &property, const QString &member);
    void newNumber(const QString &property, const QList<QPair<QString, double>> &values);
    void newText(const QString &property, const QString &member, const QString &text);

    // Every message so far, in order; mark() is where the next one will go.
    const QList<IndiMessage> &messages() const { return messages_; }
    qsizetype mark() const { return messages_.size(); }
    // The first message from index `from` on that the predicate accepts,
    // reading the driver's output for up to timeoutMs.
    std::optional<IndiMessage> waitFor(const std::function<bool(const IndiMessage &)> &accept, qsizetype from,
                                       int timeoutMs = 5000);
    // Where the message the last waitFor() returned lies in messages().
    qsizetype lastFound() const { return lastFound_; }
    // The first update or definition of the property with this state.
    std::optional<IndiMessage> waitForState(const QString &property, const QString &state, qsizetype from,
                                            int timeoutMs = 5000);
    // The last value seen of a property, if any.
    std::optional<IndiMessage> latest(const QString &property) const;
    // Reads whatever the driver wrote in the meantime, waiting up to
    // timeoutMs for the first bytes; false once its output has ended.
    bool poll(int timeoutMs = 0);
    // Reads everything the driver writes for this long.
    void readFor(int ms);
    QString streamError() const { return stream_.error(); }

    // Asks for the properties, switches to the simulated focuser and
    // connects; true once every property of the connected focuser is defined.
    bool connectSimulated();
    // How a move's end is told: by the update that takes the position out of
    // Busy for good (waitForEnd(), sure even while other commands come and
    // go), or by the first one, as an INDI client that sends nothing else
    // sees it.
    enum class MoveEnd { Settled, FirstUpdate };
    // Moves to `target` steps; the position's update that ends the move
    // (Alert at once when refused), nothing when it never ended.
    std::optional<IndiMessage> moveTo(double target, int timeoutMs = 20000, MoveEnd endsBy = MoveEnd::Settled);
    // The update from `from` on that takes the property out of Busy for
    // good (it does not go Busy again soon after): the end of its command.
    std::optional<IndiMessage> waitForEnd(const QString &property, qsizetype from, int timeoutMs = 20000);
    // Every update of the property in messages()[from, to).
    QList<IndiMessage> updatesOf(const QString &property, qsizetype from, qsizetype to = PTRDIFF_MAX) const;
    // Calibrates the connected focuser through the CALIBRATE switch; the
    // configuration file that then keeps the model, empty on failure.
    QByteArray calibrate();
    // Waits until the driver has answered everything sent so far.
    bool settle();
    // Waits until the simulator's log shows the motor running, up to timeoutMs.
    bool waitForMotorOn(int timeoutMs = 5000);
    // Waits for the process to end, up to timeoutMs.
    bool waitForExit(int timeoutMs = 5000);

private:
    ChildProcess child_{ChildProcess::Ending::CloseInput};
    // The driver's standard output: a pipe of the test's own, so that the
    // test can close its end while the driver runs.
    int output_ = -1;
    IndiStream stream_;
    QList<IndiMessage> messages_;
    qsizetype lastFound_ = -1;
};
