#include "sim/host.h"

#include <cstdlib>
#include <cstring>

namespace qmr::sim {

Host& host()
{
    static Host h;
    return h;
}

Device& Host::ensure()
{
    if (!device) device = std::make_unique<Device>(environmentConfig(gangByDefault));
    return *device;
}

void withDevice(const std::function<void(Device&)>& fn)
{
    Host& h = host();
    {
        std::lock_guard<std::mutex> g(h.mutex);
        fn(h.ensure());
    }
    h.cv.notify_all();
}

void resetDevice(const Config& config)
{
    Host& h = host();
    std::lock_guard<std::mutex> g(h.mutex);
    h.device = std::make_unique<Device>(config);
}

Config environmentConfig(bool gang)
{
    Config c;
    c.storeDir = defaultStoreDir();
    const char* pace = std::getenv("QMR_SIM_PACE");
    if (pace && std::strcmp(pace, "realistic") == 0) c.paceBytesPerMs = 200;
    c.gang = gang;
    return c;
}

}  // namespace qmr::sim
