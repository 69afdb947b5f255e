// Whether a program holds a unit's port: a lock on its file (flock, OFD or
// POSIX) as the kernel lists it, asked without taking one, so that asking
// never keeps the program that wants the unit from getting it.
#pragma once

#include <string>

namespace qmr::wire {

// True when any process holds a lock on the file at path (the caller's own
// locks included); false when none does or the file does not exist.
// locksFile is the kernel's list (/proc/locks); tests give their own.
bool fileLocked(const std::string& path, const std::string& locksFile = "/proc/locks");

}  // namespace qmr::wire
