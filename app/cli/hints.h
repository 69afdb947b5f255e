// What to do about a failure the unit reports: for a refused command by the
// unit's status, for a failed socket by the target's error code.
#pragma once

#include <string>

namespace qmr::cli {

// What to check on the target or the socket after the unit's target error `code`.
std::string targetHint(int code);

// What to do after the unit refused a command with status `status`.
std::string refusalHint(int status);

}  // namespace qmr::cli
