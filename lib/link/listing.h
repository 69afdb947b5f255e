// A driver over the devices it lists itself: list() lists them afresh and
// open() goes by that list.  A backend gives its devices, what each is, and
// how one of them opens.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/driver.h"

namespace qmr::link {

template <typename Device>
class ListingDriver : public Driver {
public:
    std::vector<Listed> list() override
    {
        devices_ = listDevices();
        std::vector<Listed> out;
        for (const Device& d : devices_) out.push_back(describe(d));
        return out;
    }
    std::unique_ptr<Port> open(uint32_t index, std::string& problem) override
    {
        if (index >= devices_.size()) return nullptr;
        return openDevice(devices_[index], problem);
    }

protected:
    virtual std::vector<Device> listDevices() = 0;
    virtual Listed describe(const Device& d) = 0;
    // Null with the reason (a permission problem says how to fix it).
    virtual std::unique_ptr<Port> openDevice(const Device& d, std::string& problem) = 0;

private:
    std::vector<Device> devices_;
};

}  // namespace qmr::link
