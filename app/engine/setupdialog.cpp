/*
 * Runs the Setup dialog as a state machine driven by the unit's progress records. open takes over
 * the QMR_MSG_SETUP announcements. When the context holds a valid setting, open starts a two-step
 * load: a reset whose idle record starts the parameter upload, and then that upload's finished
 * record, which fills the SetupModel in loaded. select picks another slot through the setting
 * list, writes the chosen names into the context's settings record and loads again. ok copies the
 * model's record into the context. close gives the announcements back exactly once. The window
 * follows the enabled flags through onChanged.
 */
#include "engine/setupdialog.h"

#include <cstdio>
#include <cstring>

#include "engine/commands.h"
#include "core/progress.h"
#include "engine/text.h"

namespace qmr::app {

SetupDialogLogic::SetupDialogLogic(FlshContext* ctx, Screen& screen, QmrWindow* ownWindow, Inputs inputs)
    : ctx_(ctx), screen_(screen), window_(ownWindow), in_(std::move(inputs)), prmName_(in_.prmName)
{
    // The model must know it is the gang box's before open types anything into it.
    model_.setGangBox(in_.gangBox);
}

SetupDialogLogic::~SetupDialogLogic() = default;

void SetupDialogLogic::open()
{
    // From here on the records arrive at window_ as kSetupMessage until close restores the
    // previous target.
    notify_.take(ctx_, window_, kSetupMessage);
    // The gang box's model is seeded with a copy of the record already in the context, taken byte
    // for byte.
    if (in_.gangBox) {
        SetRecord current;
        std::memcpy(&current, ctx_->settingsRecord, sizeof current);
        model_.keepFrom(current);
    }
    model_.typeSettingName(in_.setName.toStdString());
    if (ctx_->setValid) {
        controlsEnabled_ = true;
        loadFromUnit();
    } else {
        // Without a valid setting OK stays off until a successful load turns it on.
        controlsEnabled_ = false;  // only Select and Cancel
        okEnabled_ = false;
        cancelEnabled_ = true;
    }
    notifyChanged();
}

void SetupDialogLogic::loadFromUnit()
{
    // OK and Cancel stay off until the load finishes or fails.
    okEnabled_ = cancelEnabled_ = false;
    loading_ = true;
    // The reset's idle record, handled in onProgress, starts the upload only while this flag is
    // set.
    pendingUpload_ = true;
    ResetParams none{};
    QMRFlshReset(ctx_, &none, 0);
}

void SetupDialogLogic::onProgress()
{
    ProgressRecord* p = QMRFlshGetProg(ctx_);
    // Records arriving after close are dropped.
    if (!p || closed_) return;
    ProgressRecord r = *p;
    const RecordKind k = classify(r);
    if (!finished(k)) return;
    if (k == RecordKind::Idle || k == RecordKind::IdleError) {
        // The reset's idle record: the upload starts now.
        if (k == RecordKind::IdleError) {
            loading_ = pendingUpload_ = false;
            cancelEnabled_ = true;
            screen_.message({tr("Please Setup Device."), in_.caption, Icon::Error});
        } else if (pendingUpload_) {
            pendingUpload_ = false;
            // The tag lets the upload's finished record be recognised below.
            ctx_->tagA = cmd::SetPrmUpload;
            QMRSETPRMUpLoad(ctx_, 0);
        }
        notifyChanged();
        return;
    }
    // Finished records that are not idle records matter only while a load runs.
    if (!loading_) return;
    if (!failed(k) && (r.tagA == cmd::SetUpload || r.tagA == cmd::SetPrmUpload)) {
        // Clearing the tag in the fetched record and in the context keeps the same record from
        // counting as a second finished load.
        p->tagA = 0;
        ctx_->tagA = 0;
        loaded();
        return;
    }
    if (!failed(k)) return;
    // The load failed.
    loading_ = pendingUpload_ = false;
    prmName_.clear();
    model_.typeSettingName("");
    cancelEnabled_ = true;
    const std::initializer_list<int> nandRead = {QMR_ST_NO_PRM,  QMR_ST_NO_SET,          QMR_ST_ECC, QMR_ST_TABLE,
                                                 QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ, QMR_ST_OTHER};
    // A read fault while uploading the parameter file ends the program after the box. The
    // endProgram callback is used when set, otherwise Screen::endProgram(0). During the setting
    // upload the same codes only show a box, QMR_E_NOTFOUND shows the setup prompt, and any other
    // code shows nothing.
    if (oneOf(r.code, nandRead) && r.tagB == QMR_PHASE_PRM_UPLOAD) {
        screen_.message({tr("A reading error happened in NANDFlash  \nHardware broke down  "), in_.caption, Icon::Error});
        close(false);
        if (endProgram) endProgram();
        else screen_.endProgram(0);
        return;
    }
    if (oneOf(r.code, nandRead) && r.tagB == QMR_PHASE_SET_UPLOAD)
        screen_.message({tr("A reading error happened "), in_.caption, Icon::Error});
    else if (r.code == QMR_E_NOTFOUND)
        screen_.message({tr("Please Setup Device."), in_.caption, Icon::Error});
    notifyChanged();
}

void SetupDialogLogic::loaded()
{
    loading_ = false;
    // The parameter file in ctx_->prm is checked first; a bad one leaves only Cancel usable, with
    // the check's text translated in the PrmView context.
    PrmCheck check = model_.load(ctx_->prm);
    if (check != PrmCheck::Ok) {
        controlsEnabled_ = false;
        okEnabled_ = false;
        cancelEnabled_ = true;
        screen_.message({QCoreApplication::translate("PrmView", prmCheckText(check)), in_.caption, Icon::Error});
        notifyChanged();
        return;
    }
    prmName_ = QString::fromUtf8(model_.controls().prmName.c_str());
    controlsEnabled_ = true;
    SetRecord stored;
    std::memcpy(&stored, ctx_->settingsRecord, sizeof stored);
    // Without stored setup information the controls get defaults, and a name chosen through select
    // is typed and selected again.
    if (ctx_->setupInfoValid) {
        model_.fillFromRecord(stored);
    } else {
        model_.fillDefaults();
        if (!chosenName_.isEmpty()) {
            model_.typeSettingName(chosenName_.toStdString());
            model_.selectSetting(chosenName_.toStdString());
        }
    }
    okEnabled_ = cancelEnabled_ = true;
    notifyChanged();
}

void SetupDialogLogic::select()
{
    SettingListLogic list(screen_, ListMode::Select, in_.settingSlots, in_.prms, in_.defaultSlot, in_.slotCount);
    list.setColumns(in_.columns);
    // Cancelling the list leaves the context and the dialog unchanged.
    if (!screen_.runSettingList(list)) return;
    int slot = list.slot();
    prmName_ = list.parameterName();
    chosenName_ = list.settingName();
    // The chosen names go into the record the unit's setting is loaded into:
    // the parameter file name as it is, the setting name right-aligned in
    // its 32 characters (exactly 32: the field is not terminated).
    QByteArray prm = list.parameterName().toUtf8().left(29);
    // Clearing the field first leaves zeros after a shorter name.
    std::memset(ctx_->settingsRecord + 0x10, 0, 30);
    std::memcpy(ctx_->settingsRecord + 0x10, prm.constData(), static_cast<size_t>(prm.size()));
    char name[33];
    // "%32.32s" pads on the left with spaces and cuts a longer name to its first 32 bytes: "ABC"
    // becomes 29 spaces and then "ABC". The 33rd byte only holds snprintf's terminator, which is
    // not copied.
    std::snprintf(name, sizeof name, "%32.32s", list.settingName().toUtf8().constData());
    std::memcpy(ctx_->settingsRecord + 0x30, name, 32);
    ctx_->settingsNumber = static_cast<uint8_t>(slot);
    // This is the entry's position in the list, or the list's length when the parameter file is
    // not in it.
    ctx_->prmListSelection = list.parameterIndex();
    model_.typeSettingName(chosenName_.toStdString());
    model_.selectSetting(chosenName_.toStdString());
    // changed_ stays true even if the dialog is later cancelled, because the context's record has
    // already been rewritten.
    changed_ = true;
    loadFromUnit();
    notifyChanged();
}

void SetupDialogLogic::setSecurity(int box, bool checked)
{
    // The model only returns a warning when it has one, and its texts are translated in the
    // SetupModel context.
    if (auto w = model_.setSecurity(box, checked))
        screen_.message({QCoreApplication::translate("SetupModel", w->text.c_str()),
                         QCoreApplication::translate("SetupModel", w->caption.c_str()), w->icon, Buttons::Ok, w->taskModal});
}

bool SetupDialogLogic::ok()
{
    // OK does nothing while disabled, which includes the whole of a load.
    if (!okEnabled_) return false;
    SetupModel::OkResult r = model_.ok();
    // A warning from the model keeps the dialog open.
    if (r.message) {
        const MessageBox& m = *r.message;
        // An empty caption falls back to the program's name.
        QString caption = m.caption.empty() ? in_.caption : QCoreApplication::translate("SetupModel", m.caption.c_str());
        screen_.message({QCoreApplication::translate("SetupModel", m.text.c_str()), caption, m.icon, Buttons::Ok, m.taskModal});
        return false;
    }
    if (!r.record) {  // nothing chosen: OK acts as Cancel
        close(false);
        return true;
    }
    // The whole built record replaces the context's settings record.
    std::memcpy(ctx_->settingsRecord, &*r.record, sizeof(SetRecord));
    changed_ = true;
    close(true);
    return true;
}

void SetupDialogLogic::cancel()
{
    // Cancel is ignored while a load runs.
    if (!cancelEnabled_) return;
    close(false);
}

void SetupDialogLogic::close(bool ok)
{
    // Repeated calls, such as a fatal read after the dialog has already closed, restore the
    // announcements and call onClose only the first time.
    if (closed_) return;
    closed_ = true;
    notify_.restore();
    if (onClose) onClose(ok);
}

}  // namespace qmr::app
