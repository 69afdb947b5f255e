// A driver over the devices it lists itself: count lists them afresh, the
// description and the open go by that list (made first when count was not
// asked).  A backend gives its list and how one of its devices opens; each
// device has the USB description the library looks for.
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
    bool count(uint32_t& n) override
    {
        refresh();
        n = static_cast<uint32_t>(devices_.size());
        return true;
    }
    bool description(uint32_t index, char out[64]) override
    {
        if (!listed_) refresh();
        if (index >= devices_.size()) return false;
        std::memset(out, 0, 64);
        std::strncpy(out, devices_[index].description.c_str(), 63);
        return true;
    }
    // The first device with this description that opens.
    std::unique_ptr<Port> openByDescription(const char* description, std::string& problem) override
    {
        if (!listed_) refresh();
        for (const Device& d : devices_) {
            if (d.description != description) continue;
            if (auto p = open(d, problem)) return p;
        }
        return nullptr;
    }

protected:
    virtual std::vector<Device> list() = 0;
    // Null with the reason (a permission problem says how to fix it).
    virtual std::unique_ptr<Port> open(const Device& d, std::string& problem) = 0;

private:
    void refresh()
    {
        devices_ = list();
        listed_ = true;
    }
    std::vector<Device> devices_;
    bool listed_ = false;
};

}  // namespace qmr::link
