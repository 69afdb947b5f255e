// What a progress record of the library says, read one way for every
// reader (the programs' engine and dialogs, the command line): the kind of
// record, from its state, percent, code and done mark.  Each reader decides
// what it does with each kind.
#pragma once

#include "qmr/qmr.h"

namespace qmr::app {

enum class RecordKind {
    Idle,              // the link reset has finished: the worker waits for the command
    IdleError,         // a finished record with a code while the worker was reset (state 0)
    Step,              // a step of the running command is under way (below 100 %, no code)
    OperationStarted,  // a device operation's start in the unit (below 100 %): its progress is asked for next
    UnitsProgress,     // a pass of the progress poll over the units (below 100 %)
    StepFailed,        // a failure posted below 100 % (initialization's failure lines): the command has
                       // ended, although the programs, which act on finished records only, wait on
    BarOnly,           // the first of two final records: only the bar moves to 100 %
    Done,              // the running command finished well
    Failed,            // the running command ended with the record's code
    NotStarted,        // the worker could not start the command (posted from its idle state with a code:
                       // the link is not open, no unit was found)
    Aborted,           // the worker ended the running command because an abort was asked for
};

RecordKind classify(const ProgressRecord& r);

// A record of the progress poll (its passes and its final record).
inline bool ofProgressPoll(const ProgressRecord& r) { return r.state == QMR_STATE_PROGRESS; }
// A record of the link reset (its idle record, or its failure).
inline bool ofReset(RecordKind k) { return k == RecordKind::Idle || k == RecordKind::IdleError; }

// A finished record (100 %): the only ones the programs act on, but for the
// device operation's start.
bool finished(RecordKind k);
// A finished record that ends a command with a code.
inline bool failed(RecordKind k) { return k == RecordKind::Failed || k == RecordKind::NotStarted; }

// The record is one of a command's last: after it the worker is idle (a
// record the programs would wait past, StepFailed, counts).
bool endsCommand(RecordKind k);
// The record ends a command for the programs' reading (a finished record
// that is not the first of two and not the reset's idle record).
bool endsCommandForPrograms(RecordKind k);

// The library's own codes that mean the link to the unit failed (or there is
// no unit), as opposed to a status the unit answered.
bool isLinkCode(int code);

}  // namespace qmr::app
