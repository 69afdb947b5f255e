// Units reached through libftdi1 (libusb), detaching ftdi_sio while open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "link/listing.h"

namespace qmr::link {

// One interface of an FTDI device as libusb lists it.
struct FtdiDevice {
    std::string description;  // the USB product string, with " A", " B" ... per interface
    std::string serial;
    std::shared_ptr<void> device;  // the libusb_device, referenced while listed
    int interface = 0;             // 0 = A, 1 = B ...
};

class FtdiDriver : public ListingDriver<FtdiDevice> {
protected:
    std::vector<FtdiDevice> listDevices() override;
    Listed describe(const FtdiDevice& d) override;
    std::unique_ptr<Port> openDevice(const FtdiDevice& d, std::string& problem) override;
};

}  // namespace qmr::link
