// A full load of every core: one busy process per core, this benchmark's own
// executable started with --busy, ended (by its process) when the load goes.
#pragma once

#include <QProcess>

#include <memory>
#include <vector>

namespace bench {

class BusyLoad {
public:
    BusyLoad();
    ~BusyLoad();
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

    // What a --busy process runs: spins until it is killed.
    [[noreturn]] static void spin();

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace bench
