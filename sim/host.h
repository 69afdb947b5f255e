// The simulated unit (or gang box) of this process: the one the in-process
// link reaches (QMR_LINK=sim), and the one tests and tools set up and look
// into.  Every access is serialised with the link.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "sim/device.h"

namespace qmr::sim {

struct Host {
    std::mutex mutex;
    std::condition_variable cv;  // the link's reads wait on it for answers
    std::unique_ptr<Device> device;
    bool gangByDefault = false;  // the kind made when nobody set one up (the library's build says)
    // The device, made from the environment when there is none yet (call with mutex held).
    Device& ensure();
};
Host& host();

// Runs fn on the process's simulated device.
void withDevice(const std::function<void(Device&)>& fn);
// Replaces it with a fresh one of this setup.
void resetDevice(const Config& config);
// The setup the environment asks for: QMR_SIM_DIR (the store's folder,
// empty: in memory), QMR_SIM_PACE=realistic (operations take time).
Config environmentConfig(bool gang);

}  // namespace qmr::sim
