/*
 * Holds the process's simulated units behind one mutex. The first unit is made on demand, and
 * further units at index k sit in more[k-1]; each is configured from the environment when first
 * asked for. Claiming a unit takes an flock on its lock file, shared by this process's ports
 * through a count guarded by a second mutex, so another program finds the unit in use.
 */
#include "sim/host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "wire/inuse.h"

namespace qmr::sim {

Host& host()
{
    static Host h;
    return h;
}

Device& Host::ensure()
{
    // The first call fixes the config; later changes to the environment do not reach an existing
    // device.
    if (!device) device = std::make_unique<Device>(environmentConfig(gangByDefault));
    return *device;
}

Device& Host::ensure(size_t index)
{
    if (index == 0) return ensure();
    // Growing more leaves the new entries null, and each is made only when first asked for.
    if (more.size() < index) more.resize(index);
    auto& d = more[index - 1];
    if (!d) d = std::make_unique<Device>(environmentConfig(gangByDefault, index));
    return *d;
}

namespace {

// Unlike ensure, this never creates a device.
const Device* made(const Host& h, size_t index)
{
    if (index == 0) return h.device.get();
    return index <= h.more.size() ? h.more[index - 1].get() : nullptr;
}

std::string lockPath(const Config& c)
{
    return c.storeDir.empty() ? std::string() : c.storeDir + (c.gang ? "/gang.lock" : "/single.lock");
}

}  // namespace

std::string Host::serialOf(size_t index)
{
    if (const Device* d = made(*this, index)) return d->config().serial;
    // For a device not made yet, the serial comes from the config it would be made with;
    // lockPathOf does the same for the lock path.
    return environmentConfig(gangByDefault, index).serial;
}

std::string Host::lockPathOf(size_t index)
{
    if (const Device* d = made(*this, index)) return lockPath(d->config());
    return lockPath(environmentConfig(gangByDefault, index));
}

size_t simulatedUnits()
{
    const char* v = std::getenv("QMR_SIM_UNITS");
    if (!v || !*v) return 1;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    // Only a whole decimal from 1 to 8 counts; anything else, such as "9" or "2x", means 1.
    return end && !*end && n >= 1 && n <= 8 ? size_t(n) : 1;
}

bool claimUnit(size_t index, std::string& problem)
{
    Host& h = host();
    std::string path, serial;
    {
        std::lock_guard<std::mutex> g(h.mutex);
        path = h.lockPathOf(index);
        serial = h.serialOf(index);
    }
    std::lock_guard<std::mutex> g(h.claimsMutex);
    // A unit kept in memory has no lock file and can always be claimed.
    if (path.empty()) return true;
    if (auto it = h.claims.find(path); it != h.claims.end()) {
        // Another port of this process on the same unit shares the lock already held and only
        // raises the count.
        ++it->second.ports;
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return true;  // a store that cannot be locked is not kept from use
    // Non-blocking: when another program holds the lock, this fails at once and the unit is
    // reported in use.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        problem = "the simulated unit " + serial + " is in use by another program";
        return false;
    }
    // The descriptor stays open as long as the claim does, and releaseUnit closes it when the last
    // port goes.
    h.claims[path] = {fd, 1};
    return true;
}

void releaseUnit(const std::string& lockPath)
{
    Host& h = host();
    std::lock_guard<std::mutex> g(h.claimsMutex);
    auto it = h.claims.find(lockPath);
    // An unknown path, or a port that is not the last, leaves the lock in place.
    if (it == h.claims.end() || --it->second.ports > 0) return;
    ::close(it->second.fd);  // the lock goes with it
    h.claims.erase(it);
}

int unitInUse(size_t index)
{
    Host& h = host();
    std::string path;
    {
        std::lock_guard<std::mutex> g(h.mutex);
        path = h.lockPathOf(index);
    }
    std::lock_guard<std::mutex> g(h.claimsMutex);
    // A unit this process has claimed, or one without a lock file, counts as not in use (0).
    if (path.empty() || h.claims.count(path)) return 0;
    return wire::fileLocked(path) ? 1 : 0;  // asked without taking the lock
}

void withDevice(const std::function<void(Device&)>& fn)
{
    Host& h = host();
    {
        std::lock_guard<std::mutex> g(h.mutex);
        // fn runs under the device mutex, and waiters on cv are woken only after it is released.
        fn(h.ensure());
    }
    h.cv.notify_all();
}

void resetDevice(const Config& config)
{
    Host& h = host();
    std::lock_guard<std::mutex> g(h.mutex);
    // Claims are left as they are; only the devices are replaced.
    h.device = std::make_unique<Device>(config);
    h.more.clear();  // the other simulated units are made afresh when asked for
}

Config environmentConfig(bool gang, size_t index)
{
    Config c;
    c.storeDir = defaultStoreDir();
    if (index > 0) {
        char serial[16];
        // Index k gets the serial QMSIM followed by k+1 in four digits (index 1 gives QMSIM0002)
        // and its own store directory under the default one. Index 0 keeps the default serial.
        std::snprintf(serial, sizeof serial, "QMSIM%04zu", index + 1);
        c.serial = serial;
        if (!c.storeDir.empty()) c.storeDir += "/" + c.serial;
    }
    const char* pace = std::getenv("QMR_SIM_PACE");
    // Any other value of QMR_SIM_PACE, or none, leaves the pace at 0, so operations finish at
    // once.
    if (pace && std::strcmp(pace, "realistic") == 0) c.paceBytesPerMs = 200;
    c.gang = gang;
    // A value other than "auto" turns the button off; leaving the variable unset keeps the
    // default.
    if (const char* b = std::getenv("QMR_SIM_BUTTON")) c.autoButton = std::strcmp(b, "auto") == 0;
    return c;
}

}  // namespace qmr::sim
