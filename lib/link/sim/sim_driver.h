// The in-process simulated unit (QMR_LINK=sim): the gang box in the gang
// build, the single unit otherwise.  All links of the process reach the same
// simulated device (sim/host.h).
#pragma once

#include "link/driver.h"

namespace qmr::link {

class SimDriver : public Driver {
public:
    bool count(uint32_t& n) override;
    bool description(uint32_t index, char out[64]) override;
    std::unique_ptr<Port> openByDescription(const char* description, std::string& problem) override;
};

}  // namespace qmr::link
