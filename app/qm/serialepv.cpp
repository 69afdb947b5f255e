/*
 * Runs the serial-number EPV behind its dialog. open takes over the context's announcements and
 * resets the fields. epv checks the inputs, stores them in the context, marks the serial EPV
 * pending and resets the link. onProgress then follows each announced record: the idle record
 * after the reset issues the expanded EPV, its start record is turned into progress reporting, and
 * its finished record steps the serial value and enables the buttons again. close hands the
 * announcements back.
 */
#include "qm/serialepv.h"

#include "checks/codes.h"
#include "engine/commands.h"
#include "core/images.h"
#include "core/progress.h"
#include "engine/librarytitles.h"
#include "engine/text.h"

namespace qmr::app {

SerialEpvLogic::SerialEpvLogic(FlshContext* ctx, Screen& screen, QmrWindow* ownWindow, uint32_t highest)
    : ctx_(ctx), screen_(screen), window_(ownWindow), highest_(highest)
{
}

SerialEpvLogic::~SerialEpvLogic() = default;

void SerialEpvLogic::open()
{
    notify_.take(ctx_, window_, kSerialEpvMessage);
    sizeIndex_ = 0;
    plusOne_ = true;
    address_ = data_ = QString::asprintf("%d", 0);
    changed();
}

void SerialEpvLogic::epv(const QString& address, int sizeIndex, const QString& data, bool plusOne)
{
    address_ = address;
    data_ = data;
    // An index outside 0..2 falls back to 0, so size_ is 1, 2 or 4; for example, index 2 gives 1
    // << 2 = 4.
    sizeIndex_ = sizeIndex < 0 || sizeIndex > 2 ? 0 : sizeIndex;
    plusOne_ = plusOne;
    if (!ctx_) {
        screen_.message({tr("It is thread injustice"), caption, Icon::Warning});
        return;
    }
    size_ = 1 << sizeIndex_;
    ctx_->serialSize = static_cast<uint8_t>(size_);
    uint32_t a = 0, d = 0;
    // Any rejected input returns before the address, the value or the pending command is stored,
    // so nothing is issued.
    if (!parseSerialAddress(address.toStdString(), size_, highest_, a)) {
        screen_.message({tr("An address is illegal"), tr("Warning"), Icon::Error, Buttons::Ok, true});
        return;
    }
    if (!parseSerialData(data.toStdString(), size_, d)) {
        screen_.message({tr("Data are illegal"), tr("Warning"), Icon::Error, Buttons::Ok, true});
        return;
    }
    ctx_->serialAddress = a;
    ctx_->serialValue = d;
    value_ = d;
    // The buttons stay off until a finished serial EPV record or a failure record enables them
    // again.
    buttonsEnabled_ = false;
    pending_ = cmd::SerialEpv;
    changed();
    ResetParams none{};
    // The EPV is not issued here; the idle record that follows this reset issues it.
    QMRFlshReset(ctx_, &none, 0);
}

void SerialEpvLogic::onProgress()
{
    if (!ctx_) return;
    ProgressRecord* p = QMRFlshGetProg(ctx_);
    if (!p) return;
    // The record is read from a copy, so the fields stay intact while tags on p are cleared below.
    ProgressRecord r = *p;
    screen_.setStatus(libraryTitle(r.title));
    screen_.setProgress(r.percent);
    const RecordKind k = classify(r);
    // On the serial EPV's start, clearing tagA keeps this record from matching again, and the
    // context switches to progress reporting.
    if (k == RecordKind::OperationStarted && r.tagA == cmd::SerialEpv) {
        p->tagA = 0;
        ctx_->tagA = cmd::Progress;
        QMRProgress(ctx_, 0);
        return;
    }
    if (!finished(k)) return;  // only finished records are acted on
    switch (k) {
    case RecordKind::Done:
    case RecordKind::BarOnly:
    case RecordKind::Aborted:
        if (r.tagB == cmd::SerialEpv) {
            p->tagA = 0;
            ctx_->tagA = 0;
            value_ = stepSerial(value_, size_, plusOne_ ? 1 : -1);
            ctx_->serialValue = value_;
            // The new number is shown in hex with no prefix: a stepped value of 255 reads "ff".
            data_ = QString::asprintf("%x", value_);
            buttonsEnabled_ = true;
            changed();
        }
        return;
    case RecordKind::Failed:
    case RecordKind::NotStarted: {
        // A code of QMR_TE_WRITTEN gets its own text in the context's language; any other code
        // shows as the record's text with two hex digits, for example "... [Error Code : 1f]".
        QString text = r.code == QMR_TE_WRITTEN ? QString::fromUtf8(checks::targetErrorText(QMR_TE_WRITTEN, ctx_->english != 0))
                                                : QString::asprintf("%s [Error Code : %02x]", r.text, r.code);
        screen_.message({text, caption, Icon::Error});
        pending_ = 0;
        p->tagA = 0;
        buttonsEnabled_ = true;
        changed();
        return;
    }
    case RecordKind::IdleError:
        screen_.message({tr("Please Setup Device."), caption, Icon::Error});
        buttonsEnabled_ = true;
        pending_ = 0;
        changed();
        return;
    case RecordKind::Idle:
        // Only the idle record that follows epv's reset issues the EPV; pending_ is cleared either
        // way, so a later idle record issues nothing.
        if (pending_ == cmd::SerialEpv) {
            ctx_->tagA = ctx_->tagB = cmd::SerialEpv;
            QMRFlshEXPEPV(ctx_, 0);
        }
        pending_ = 0;
        return;
    default: return;
    }
}

void SerialEpvLogic::close()
{
    // A repeated close does nothing, so the announcements are restored and onClose runs once.
    if (closed_) return;
    closed_ = true;
    notify_.restore();
    if (onClose) onClose();
}

}  // namespace qmr::app
