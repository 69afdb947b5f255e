/*
 * Drives one library context synchronously: the library posts to a window whose callback only
 * counts the post and wakes a condition variable. next waits on that count, then fetches the
 * record with QMRFlshGetProg and hands a copy to onRecord. run resets the link and skips records
 * until the reset's idle one, then sends the export and classifies each record until a final one
 * fills the Outcome. While waiting, next asks abortWanted every 50 ms and sends the abort at most
 * once per run. Link failures set broken_, which keeps the destructor from sending the quit
 * message.
 */
#include "cli/unit.h"

#include "core/commandnumbers.h"

#include <chrono>
#include <thread>

namespace qmr::cli {

namespace {
// How often a wait looks whether an abort is wanted.
constexpr auto kSlice = std::chrono::milliseconds(50);
}  // namespace

Unit::Unit(Options options) : opt_(std::move(options))
{
    // onPost gets only the QmrWindow pointer; since base is Window's first member, it casts back
    // to Window to find this Unit.
    window_.base.post = &Unit::onPost;
    window_.self = this;
}

Unit::~Unit()
{
    if (!ctx_) return;
    if (!broken_) QMRFlshGUIQuit(ctx_);  // the worker takes it before the close
    QMRFlshClose(ctx_);
}

bool Unit::open()
{
    ctx_ = QMRFlshOpen(&window_.base, QMR_MSG_PROGRESS, nullptr);
    if (ctx_) ctx_->english = opt_.english ? 1 : 0;
    return ctx_ != nullptr;
}

void Unit::onPost(QmrWindow* self, uint32_t, uintptr_t, intptr_t)
{
    Unit* u = reinterpret_cast<Window*>(self)->self;
    {
        std::lock_guard<std::mutex> g(u->mutex_);
        ++u->pending_;
    }
    u->cv_.notify_one();
}

bool Unit::next(ProgressRecord& out)
{
    // The deadline is fixed once, so the time-out covers the whole wait, not each 50 ms slice:
    // 7000 ms is up to 140 slices.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt_.recordTimeoutMs);
    std::unique_lock<std::mutex> g(mutex_);
    while (pending_ == 0) {
        if (!abortSent_ && opt_.abortWanted && opt_.abortWanted()) {
            abortSent_ = true;
            QMRFlshAbort(ctx_, nullptr);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        cv_.wait_for(g, std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now), [&] { return pending_ > 0; });
    }
    --pending_;
    // The lock is released before the library and onRecord are called, so a post arriving
    // meanwhile does not wait on it.
    g.unlock();
    ProgressRecord* r = QMRFlshGetProg(ctx_);
    // No record despite a post is treated by run as a time-out.
    if (!r) return false;
    out = *r;  // the worker may reuse the ring entry
    if (opt_.onRecord) opt_.onRecord(out);
    return true;
}

Outcome Unit::run(int tagA, int (*call)(FlshContext*, int), bool deviceOperation,
                  const std::function<void(FlshContext*)>& before)
{
    using app::RecordKind;
    Outcome o;
    ProgressRecord r{};
    ResetParams none{};
    // Cleared so an abort sent during an earlier run does not keep this one from sending its own.
    abortSent_ = false;
    QMRFlshReset(ctx_, &none, 0);
    // The reset's idle record (earlier records belong to nothing of ours).
    for (;;) {
        if (!next(r)) {
            o.timedOut = true;
            return o;
        }
        const RecordKind k = app::classify(r);
        if (k == RecordKind::Idle) break;
        if (k == RecordKind::IdleError || k == RecordKind::NotStarted) {  // a reset that finds no unit ends with its code
            o.code = r.code;
            o.last = r;
            // A reset that fails with a link code marks the link broken, so no quit message is
            // sent at close.
            if (isLinkCode(r.code)) broken_ = true;
            return o;
        }
    }
    if (before) before(ctx_);
    if (deviceOperation)
        for (int i = 0; i < kSockets; ++i) {
            UnitSlot* s = qmr_unit_slot(ctx_, i);
            s->active = s->finished = s->error = s->percent = 0;
        }
    ctx_->tagA = tagA;
    if (deviceOperation) ctx_->tagB = tagA;
    call(ctx_, 0);
    o.sent = true;
    bool polled = false;
    for (;;) {
        if (!next(r)) {
            o.timedOut = true;
            return o;
        }
        switch (app::classify(r)) {
        case RecordKind::OperationStarted:
            // A device operation's progress is polled once, after its first OperationStarted
            // record, by switching tagA to the progress command.
            if (deviceOperation && !polled) {
                polled = true;
                ctx_->tagA = app::cmd::Progress;
                QMRProgress(ctx_, 0);
            }
            break;
        case RecordKind::Step:
        case RecordKind::UnitsProgress:
        case RecordKind::Idle:
        case RecordKind::BarOnly: break;  // (the first of two final records)
        case RecordKind::Done:
            o.ok = true;
            o.last = r;
            return o;
        case RecordKind::NotStarted: o.notStarted = true; [[fallthrough]];
        case RecordKind::Failed:
        case RecordKind::StepFailed:
        case RecordKind::IdleError:
            o.code = r.code;
            o.last = r;
            // These three codes mark the link broken, as a link code does after the reset.
            if (r.code == QMR_E_SHORTWRITE || r.code == QMR_E_SHORTREAD || r.code == QMR_E_READ) broken_ = true;
            return o;
        case RecordKind::Aborted:
            o.aborted = true;
            o.last = r;
            return o;
        }
    }
}

Outcome Unit::start()
{
    // QMRGetDeviceInfo runs between the reset and the start export.
    return run(app::cmd::Start, QMRStartCmd, false, [](FlshContext* c) { QMRGetDeviceInfo(c, 0); });
}

HexContext* Unit::load(const std::string& path, uint32_t firmwareCheck, int& result, const std::function<bool()>& cancel,
                       bool& cancelled)
{
    result = 0;
    cancelled = false;
    HexContext* h = QMRHexOpen(path.c_str(), nullptr, 0, nullptr, 0, firmwareCheck);
    if (!h) return nullptr;
    // Polls every 1 ms while loadState is 0; a cancel closes the context and returns null with
    // result still 0.
    while (__atomic_load_n(&h->loadState, __ATOMIC_ACQUIRE) == 0) {
        if (cancel && cancel()) {
            QMRHexClose(h);  // the loader stops between two pieces of its work
            cancelled = true;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    HexProgressRecord* r = QMRHexGetProg(h);
    result = r ? r->result : QMR_HEX_EFILE;
    // A missing progress record, or a final loadState of 2 with a zero result, is reported as
    // QMR_HEX_EFILE.
    if (__atomic_load_n(&h->loadState, __ATOMIC_ACQUIRE) == 2 && result == 0) result = QMR_HEX_EFILE;
    return h;
}

}  // namespace qmr::cli
