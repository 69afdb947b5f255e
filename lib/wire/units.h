// How the units show themselves on USB: the descriptions the library looks
// for, the simulated units report and qmr doctor recognises.
#pragma once

#include <cstddef>

namespace qmr::wire {

constexpr const char* kSingleUnitDescription = "Brennagrove Quillmarker-01";
constexpr const char* kGangBoxDescription = "Brennagrove Quill GANG-01";
// What the descriptions of every unit and gang box begin with.
constexpr const char* kUnitDescriptionPrefix = "Brennagrove Quill";
// The characters of a description the library compares: the gang box's
// description with its terminating zero (an exact match), or the single
// unit's whole description (a prefix match).
constexpr size_t kDescriptionMatch = 26;

}  // namespace qmr::wire
