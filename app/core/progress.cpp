#include "core/progress.h"

namespace qmr::app {

RecordKind classify(const ProgressRecord& r)
{
    // A record with a code always ends what the worker runs, whatever its
    // percent (initialization posts some failures below 100 %).
    if (r.code) return r.state == QMR_STATE_IDLE ? RecordKind::IdleError : RecordKind::Failed;
    if (r.percent != 100 || r.scale != 100) return RecordKind::Step;
    if (r.state == 0) return RecordKind::Idle;
    // Only an abort's completion is posted from the idle state without a code.
    if (r.state == QMR_STATE_IDLE) return RecordKind::Aborted;
    return r.done ? RecordKind::BarOnly : RecordKind::Done;
}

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
