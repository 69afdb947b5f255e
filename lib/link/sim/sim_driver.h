// The in-process simulated units (QMR_LINK=sim): gang boxes in the gang
// build, single units otherwise; one unless QMR_SIM_UNITS asks for more.
// All links of the process that open one unit reach the same simulated
// device (sim/host.h); a unit another process simulates is in use.
#pragma once

#include "link/driver.h"

namespace qmr::link {

class SimDriver : public Driver {
public:
    std::vector<Listed> list() override;
    std::unique_ptr<Port> open(uint32_t index, std::string& problem) override;
};

}  // namespace qmr::link
