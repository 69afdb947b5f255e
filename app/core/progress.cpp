/*
 * Sorts each progress record into one kind, then answers questions about kinds: whether a record
 * is finished, whether it ends a command for the worker, and whether it ends one for the programs.
 * classify is the only function here that reads a record's fields, and the predicates take only
 * the kind, so callers classify first and ask afterwards. isLinkCode stands apart and picks out
 * the library's link-failure codes.
 */
#include "core/progress.h"

namespace qmr::app {

RecordKind classify(const ProgressRecord& r)
{
    // A record counts as finished only when both percent and scale are 100, so 100 out of 200
    // stays unfinished.
    const bool finished = r.percent == 100 && r.scale == 100;
    if (!finished) {
        // Below 100 % a code outranks the state, so a failing progress-poll record is StepFailed,
        // not UnitsProgress.
        if (r.code) return RecordKind::StepFailed;
        if (r.state == QMR_STATE_PROGRESS) return RecordKind::UnitsProgress;
        if (qmr_state_starts_operation(r.state)) return RecordKind::OperationStarted;
        return RecordKind::Step;
    }
    if (r.state == QMR_STATE_RESET) return r.code ? RecordKind::IdleError : RecordKind::Idle;
    // From the idle state come only the worker's refusals to start and an
    // abort's completion.
    if (r.state == QMR_STATE_IDLE) return r.code ? RecordKind::NotStarted : RecordKind::Aborted;
    if (r.code) return RecordKind::Failed;
    return r.done ? RecordKind::BarOnly : RecordKind::Done;
}

bool finished(RecordKind k)
{
    return k != RecordKind::Step && k != RecordKind::OperationStarted && k != RecordKind::UnitsProgress &&
           k != RecordKind::StepFailed;
}

bool endsCommand(RecordKind k)
{
    switch (k) {
    case RecordKind::StepFailed:
    case RecordKind::Done:
    case RecordKind::Failed:
    case RecordKind::NotStarted:
    case RecordKind::Aborted:
    case RecordKind::IdleError: return true;
    default: return false;
    }
}

// StepFailed ends the command for the worker but is not finished, so the programs wait past it.
bool endsCommandForPrograms(RecordKind k) { return k != RecordKind::StepFailed && endsCommand(k); }

bool isLinkCode(int code)
{
    switch (code) {
    case QMR_E_NOTFOUND:
    case QMR_E_SHORTWRITE:
    case QMR_E_OPEN:
    case QMR_E_SHORTREAD:
    case QMR_E_READ:
    case QMR_E_LINK: return true;
    default: return false;
    }
}

}  // namespace qmr::app
