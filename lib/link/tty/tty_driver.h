// Units reached through the kernel's ftdi_sio driver as /dev/ttyUSB*.
#pragma once

#include <string>
#include <vector>

#include "link/listing.h"

namespace qmr::link {

struct TtyDevice {
    std::string node;         // /dev/ttyUSBn
    std::string description;  // the USB product string, with " A", " B" ... per interface
    std::string serial;       // the USB serial string
    std::string latencyTimer; // sysfs latency_timer attribute, when there is one
};

// Lists the ttyUSB devices under sysRoot (normally /sys) in the order of
// their numbers; nodes are taken from devRoot (normally /dev).
std::vector<TtyDevice> listTtyDevices(const std::string& sysRoot, const std::string& devRoot);

// Opens a character device as the unit's port: raw, exclusive, low latency.
// On failure gives null and the reason, with advice for a permission problem.
std::unique_ptr<Port> openTtyPort(const TtyDevice& device, std::string& problem);

// A tty device as a listed device: whether another program holds it is
// asked without disturbing it (an open that fails busy, or a lock it holds).
Listed describeTty(const TtyDevice& device);

class TtyDriver : public ListingDriver<TtyDevice> {
public:
    TtyDriver(std::string sysRoot, std::string devRoot)
        : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

protected:
    std::vector<TtyDevice> listDevices() override { return listTtyDevices(sysRoot_, devRoot_); }
    Listed describe(const TtyDevice& d) override { return describeTty(d); }
    std::unique_ptr<Port> openDevice(const TtyDevice& d, std::string& problem) override { return openTtyPort(d, problem); }

private:
    std::string sysRoot_, devRoot_;
};

// QMR_LINK=tty:PATH: PATH is the unit, listed as one device with the
// description of the unit this build looks for.
class TtyPathDriver : public ListingDriver<TtyDevice> {
public:
    TtyPathDriver(std::string path, std::string description);

protected:
    std::vector<TtyDevice> listDevices() override { return {device_}; }
    Listed describe(const TtyDevice& d) override { return describeTty(d); }
    std::unique_ptr<Port> openDevice(const TtyDevice& d, std::string& problem) override { return openTtyPort(d, problem); }

private:
    TtyDevice device_;
};

}  // namespace qmr::link
