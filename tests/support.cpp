/*
 * Test doubles for the link layer and record collection. ScriptDriver lists scripted devices and
 * opens ScriptPorts that all share one ScriptState. The test queues device answers in toHost and
 * reads host output from fromHost, each guarded by the state's mutex.
 */
#include "support.h"

#include <stdlib.h>

#include <fstream>

#include "link/link.h"
#include "wire/frame.h"
#include "platform/platform.h"

namespace qmrtest {

std::vector<std::string> texts(const std::vector<ProgressRecord>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records) out.emplace_back(r.text);
    return out;
}

bool ScriptPort::write(const uint8_t* d, uint32_t n, uint32_t& w, uint64_t)
{
    std::lock_guard<std::mutex> g(s_->mutex);
    s_->fromHost.insert(s_->fromHost.end(), d, d + n);
    w = n;
    return true;
}

bool ScriptPort::read(uint8_t* d, uint32_t n, uint32_t& got, uint64_t deadline)
{
    got = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(s_->mutex);
            // Once the test sets failReads, every read fails, even with bytes still queued.
            if (s_->failReads) return false;
            while (got < n && !s_->toHost.empty()) {
                d[got++] = s_->toHost.front();
                s_->toHost.pop_front();
            }
        }
        // Returns as soon as any byte arrives, so a read may fill less than n; at the deadline it
        // succeeds with got 0. Otherwise it polls every millisecond.
        if (got || qmr::platform::tickMs() >= deadline) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool ScriptPort::info(qmr::link::DeviceInfo& out)
{
    out = qmr::link::DeviceInfo{};
    // Copies at most size-1 bytes into the zeroed struct, so the serial stays terminated.
    std::strncpy(out.serial, serial_.c_str(), sizeof out.serial - 1);
    return true;
}

bool ScriptPort::purgeReceive()
{
    std::lock_guard<std::mutex> g(s_->mutex);
    s_->toHost.clear();
    return true;
}

std::vector<qmr::link::Listed> ScriptDriver::list()
{
    std::vector<qmr::link::Listed> out;
    for (const auto& d : devices_) out.push_back({d.description, d.serial, "script", d.opens ? 0 : 1});
    return out;
}

std::unique_ptr<qmr::link::Port> ScriptDriver::open(uint32_t index, std::string&)
{
    if (index >= devices_.size() || !devices_[index].opens) return nullptr;
    // The serial is recorded before the port exists, so tests can check which devices were opened.
    opened.push_back(devices_[index].serial);
    return std::make_unique<ScriptPort>(s_, devices_[index].serial);
}

std::vector<uint8_t> unitFrame(uint8_t command, std::vector<uint8_t> data)
{
    // Five bytes beyond the data, for the frame around it.
    std::vector<uint8_t> f(data.size() + 5);
    qmr::wire::buildFrame(command, data.data(), static_cast<uint16_t>(data.size()), f.data());
    return f;
}

}  // namespace qmrtest
