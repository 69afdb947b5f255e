// The fields of the settings record (16384 bytes, little-endian) that the
// unit and the library read themselves; the programs' full view of the
// record is app/core/setrecord.h, which checks its fields against these.
#pragma once

#include <cstddef>

namespace qmr::wire::settings {

constexpr size_t kSize = 16384;
constexpr size_t kPrmIdentity = 0x006;    // 32-bit big-endian: the parameter file it belongs to
constexpr size_t kPrmName = 0x010;        // the parameter file's name, as the unit's list shows it
constexpr size_t kPrmNameLength = 30;
constexpr size_t kSettingName = 0x030;    // the setting's name
constexpr size_t kSettingNameLength = 32;
constexpr size_t kFamily = 0x052;         // the device family byte (the class block's third)
constexpr size_t kSecurityFlags = 0x064;  // a 0 bit means prohibited
constexpr size_t kSignature = 0x0A0;      // the device entry's head: the expected signature
constexpr size_t kRangeStart = 0x0D0;     // 32-bit: the operation range's first address
constexpr size_t kRangeEnd = 0x0D4;       // 32-bit: its last address

// How many signature bytes the unit reports for a device family.
constexpr size_t signatureBytes(unsigned family) { return family == 3 ? 27 : 17; }

}  // namespace qmr::wire::settings
