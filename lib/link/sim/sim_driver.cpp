/*
 * Connects links to the in-process simulated units. SimDriver lists one entry per unit with its
 * serial, a sim:N path and its in-use state, and open claims the unit before making a SimPort for
 * it. Every SimPort works through the shared sim host under its mutex. Writes feed the unit and
 * wake waiters on the host's condition variable. Reads take the unit's output or wait on that
 * variable until the deadline, and interrupt sets a flag under the same mutex. Optional pacing
 * sleeps to model a link's transfer rate.
 */
#include "link/sim/sim_driver.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <mutex>

#include "platform/platform.h"
#include "sim/host.h"

namespace qmr::link {

namespace {

// The library's build decides what kind of unit the process simulates.
const bool kKindSet = [] {
#ifdef QMR_GANG
    // Runs during this file's static initialization, so the host's default kind follows the build.
    sim::host().gangByDefault = true;
#else
    sim::host().gangByDefault = false;
#endif
    return true;
}();

// Bytes a millisecond of a modelled link (QMR_SIM_LINK_BYTES_PER_MS, or
// 1500 for QMR_SIM_PACE=realistic, about 12 Mbit/s); 0 = no modelled pace.
uint32_t linkPace()
{
    // A set QMR_SIM_LINK_BYTES_PER_MS takes precedence even when it parses to 0, which turns
    // pacing off.
    if (const char* v = std::getenv("QMR_SIM_LINK_BYTES_PER_MS")) return static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    const char* p = std::getenv("QMR_SIM_PACE");
    return p && std::strcmp(p, "realistic") == 0 ? 1500 : 0;
}

class SimPort : public Port {
public:
    SimPort(size_t index, std::string lockPath) : index_(index), lockPath_(std::move(lockPath)) {}
    ~SimPort() override { sim::releaseUnit(lockPath_); }
    bool write(const uint8_t* data, uint32_t n, uint32_t& written, uint64_t) override
    {
        written = 0;
        auto& h = sim::host();
        {
            std::lock_guard<std::mutex> g(h.mutex);
            // The checks and the write all happen under the host's mutex; a closed link or an
            // unplugged unit fails the write.
            if (interrupted_ || h.ensure(index_).unplugged()) return false;
            h.ensure(index_).hostWrite(data, n);
        }
        // Wakes every thread waiting on the host once the new bytes are in place.
        h.cv.notify_all();
        written = n;
        spend(n);
        return true;
    }

    bool read(uint8_t* data, uint32_t n, uint32_t& got, uint64_t deadlineMs) override
    {
        got = 0;
        auto& h = sim::host();
        std::unique_lock<std::mutex> g(h.mutex);
        for (;;) {
            if (interrupted_ || h.ensure(index_).unplugged()) return false;
            got = static_cast<uint32_t>(h.ensure(index_).hostRead(data, n));
            if (got) {
                // The lock is released before pacing, so a sleep does not hold up other links.
                g.unlock();
                spend(got);
                return true;
            }
            uint64_t now = platform::tickMs();
            if (now >= deadlineMs) return true;
            // Waits no later than the deadline. Any notification, including an interrupt, runs the
            // checks again.
            h.cv.wait_for(g, std::chrono::milliseconds(deadlineMs - now));
        }
    }

    bool info(DeviceInfo& out) override
    {
        auto& h = sim::host();
        std::lock_guard<std::mutex> g(h.mutex);
        out = DeviceInfo{};
        std::strncpy(out.serial, h.ensure(index_).config().serial.c_str(), sizeof out.serial - 1);
        std::strncpy(out.description, h.ensure(index_).description(), sizeof out.description - 1);
        return true;
    }

    bool purgeReceive() override
    {
        auto& h = sim::host();
        std::lock_guard<std::mutex> g(h.mutex);
        h.ensure(index_).clearOutput();
        return true;
    }

    void dropReceived() override { purgeReceive(); }

    void interrupt() override
    {
        auto& h = sim::host();
        {
            std::lock_guard<std::mutex> g(h.mutex);
            interrupted_ = true;
        }
        h.cv.notify_all();
    }

private:
    // Models the link's transfer time: sleeps once enough time has built up.
    void spend(uint32_t bytes)
    {
        if (!pace_) return;
        // For example, at pace 1500 a 600-byte transfer adds 400 µs of debt, and a sleep comes
        // once the debt reaches 2000 µs, about 3000 bytes. A 1-byte transfer adds 0 because of
        // integer division.
        debtUs_ += uint64_t(bytes) * 1000 / pace_;
        if (debtUs_ >= 2000) {
            std::this_thread::sleep_for(std::chrono::microseconds(debtUs_));
            debtUs_ = 0;
        }
    }
    size_t index_;              // which of the simulated units
    std::string lockPath_;      // its claim, let go when the link closes
    bool interrupted_ = false;  // guarded by the host's mutex
    uint32_t pace_ = linkPace();
    uint64_t debtUs_ = 0;
};

}  // namespace

std::vector<Listed> SimDriver::list()
{
    const size_t n = sim::simulatedUnits();
    std::vector<Listed> out;
    for (size_t i = 0; i < n; ++i) {
        Listed l;
        {
            auto& h = sim::host();
            std::lock_guard<std::mutex> g(h.mutex);
            l.description = h.gangByDefault ? sim::gangDescription() : sim::singleDescription();
            // Unit 0 takes the description of the host's current device when there is one.
            if (i == 0 && h.device) l.description = h.device->description();
            l.serial = h.serialOf(i);
        }
        // Paths count from 1, so unit 0 is sim:1.
        l.path = "sim:" + std::to_string(i + 1);
        l.inUse = sim::unitInUse(i);
        out.push_back(std::move(l));
    }
    return out;
}

std::unique_ptr<Port> SimDriver::open(uint32_t index, std::string& problem)
{
    if (index >= sim::simulatedUnits()) return nullptr;
    // Fails with problem as claimUnit sets it. Once the unit is claimed, the port gives the claim
    // back through its lock path when it is destroyed.
    if (!sim::claimUnit(index, problem)) return nullptr;
    auto& h = sim::host();
    std::lock_guard<std::mutex> g(h.mutex);
    h.ensure(index);
    return std::make_unique<SimPort>(index, h.lockPathOf(index));
}

}  // namespace qmr::link
