// The units the machine sees, and the choice of one: qmr list, --unit.
#pragma once

#include <string>
#include <vector>

namespace qmr::cli {

struct AttachedUnit {
    std::string description, serial, path;
    bool gang = false;
    int inUse = -1;  // 1 another program holds it, 0 free, -1 not known
};

// Every programmer unit and gang box the link reaches, none opened.
std::vector<AttachedUnit> attachedUnits();

// "QMSIM0001 (sim:1, free), QMSIM0002 (sim:2, in use)"
std::string unitListText(const std::vector<AttachedUnit>& units);

// Before a command opens its unit: refuses a chosen serial number that no
// unit of this build's kind has, a chosen unit another program holds, and
// no choice when two or more units of the kind are attached (never a guess).
void checkUnitChoice(const std::string& chosen);

}  // namespace qmr::cli
