// Numbers typed on qmr's command line: every one read whole or refused with
// a usage error (exit 2) that names the option.  "0x7fZ" is no address,
// "3x" no slot, "010" is ten.
#pragma once

#include <cstdint>
#include <string>

namespace qmr::cli {

// A decimal number from min to max.
uint64_t decimalArg(const std::string& option, const std::string& text, uint64_t min, uint64_t max);
// A hexadecimal number (a leading 0x allowed) up to max.
uint64_t hexArg(const std::string& option, const std::string& text, uint64_t max);
// The size of a serial number: 1, 2 or 4 bytes, and 8 on the gang box.
int serialSizeArg(const std::string& option, const std::string& text, bool eightAllowed);

}  // namespace qmr::cli
