// The serial-number EPV: numbers typed (a first number, stepping per socket)
// or drawn from a series of the production records.
#pragma once

#include <cstdint>
#include <string>

#include "cli/session.h"

namespace qmr::cli {

struct SerialTerms {
    uint32_t address = 0;
    int size = 1;
    uint64_t first = 0;
    bool down = false;
};

// The terms as typed: a usage error names the option that is no number.
SerialTerms serialTerms(const std::string& address, const std::string& size, const std::string& first, bool down);

// One serial-number EPV with the numbers from terms.first on; next is the
// number the socket after the last one that took part would get.  Its exit.
int serialEpv(Session& s, const SerialTerms& terms, uint64_t& next);
// One serial-number EPV with its numbers drawn from the series name.
int serialEpvSeries(Session& s, const std::string& name);

}  // namespace qmr::cli
