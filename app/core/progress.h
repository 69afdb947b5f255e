// What a progress record of the library says, read one way for every
// reader: whether the running command goes on, ended well, ended with a
// code, or whether the worker is idle.
#pragma once

#include "qmr/qmr.h"

namespace qmr::app {

enum class RecordKind {
    Step,       // the running command goes on (below 100 %, no code)
    BarOnly,    // the first of two final records: only the bar moves to 100 %
    Done,       // the running command finished well
    Failed,     // the running command ended with the record's code, at whatever percent it was
    Idle,       // the link reset finished: the worker waits for the command
    IdleError,  // the worker was idle and could not start the command (or found no unit)
    Aborted,    // the worker ended the running command because an abort was asked for
};

RecordKind classify(const ProgressRecord& r);

// The library's own codes that mean the link to the unit failed (or there is
// no unit), as opposed to a status the unit answered.
bool isLinkCode(int code);

}  // namespace qmr::app
