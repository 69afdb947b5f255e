// The simulated unit (or gang box) of this process: the one the in-process
// link reaches (QMR_LINK=sim), and the one tests and tools set up and look
// into.  Every access is serialised with the link.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <memory>
#include <mutex>

#include "sim/device.h"

namespace qmr::sim {

struct Host {
    std::mutex mutex;
    std::condition_variable cv;  // the link's reads wait on it for answers
    std::unique_ptr<Device> device;              // the first simulated unit
    std::vector<std::unique_ptr<Device>> more;   // the second and later (QMR_SIM_UNITS)
    bool gangByDefault = false;  // the kind made when nobody set one up (the library's build says)
    struct Claim {
        int fd = -1;
        int ports = 0;  // links of this process open to the unit
    };
    std::mutex claimsMutex;               // guards claims; a link closing takes only this one
    std::map<std::string, Claim> claims;  // lock files this process holds, by path
    // The first device, made from the environment when there is none yet
    // (call with mutex held).
    Device& ensure();
    // Unit `index` (from 0) of the simulated units, made when first asked for.
    Device& ensure(size_t index);
    // The serial number and store lock of unit `index`, without making it.
    std::string serialOf(size_t index);
    std::string lockPathOf(size_t index);
};
Host& host();

// How many units of its kind the simulated link lists: QMR_SIM_UNITS, 1 to
// 8 (default 1).  Unit k (from 1) has serial number QMSIM000k and keeps its
// store in a folder of that name inside the first unit's store folder.
size_t simulatedUnits();

// Holds unit `index`'s store for a link of this process (a lock file beside
// the store), so that two processes never simulate one unit at once, as
// two programs never hold one real unit; false with the reason when
// another process holds it.  A unit kept in memory needs no claim.  Each
// claim is let go with releaseUnit when its link closes.  Neither needs
// the host's mutex (a link may close while it is held).
bool claimUnit(size_t index, std::string& problem);
void releaseUnit(const std::string& lockPath);
// 1 another process holds unit `index`, 0 it is free (or this process's).
int unitInUse(size_t index);

// Runs fn on the process's simulated device.
void withDevice(const std::function<void(Device&)>& fn);
// Replaces it with a fresh one of this setup (and the other simulated units
// with fresh ones when next asked for).
void resetDevice(const Config& config);
// The setup the environment asks for: QMR_SIM_DIR (the store's folder,
// empty: in memory), QMR_SIM_PACE=realistic (operations take time),
// QMR_SIM_BUTTON=auto (the gang box's start button pressed at every query).
Config environmentConfig(bool gang, size_t index = 0);

}  // namespace qmr::sim
