// The engine's flows of setting and parameter files: Device Setup, the
// parameter file's registration, a setting file's download, upload and
// deletion through the unit's setting list, and the unit's lists.
#include <cstdlib>
#include <cstring>

#include "core/setfiles.h"
#include "core/setrecord.h"
#include "engine/engine.h"
#include "engine/setupdialog.h"
#include "engine/text.h"

namespace qmr::app {

namespace {

// The problem's text is translated in the InputFile context, not in ProgramEngine's.
QString inputProblem(InputFile problem) { return QCoreApplication::translate("InputFile", inputFileText(problem)); }

}  // namespace

// ---- Device Setup -------------------------------------------------------------------------------------
void ProgramEngine::deviceSetup()
{
    if (id_.setupLogLine) log(QStringLiteral(">>COMMAND: Device Setup"));
    SetupDialogLogic::Inputs in;
    const uint8_t* rec = ctx_->settingsRecord;
    // Right after a parameter send, the name comes from the sent record (30 bytes at offset 16);
    // otherwise from the settings record at 0x10.
    in.prmName = prmJustSent_ && prmBuffer_ ? fieldText(prmBuffer_->prmImage + 16, 30) : fieldText(rec + 0x10, 30);
    // The setting name is the 32 bytes at 0x30, trimmed.
    in.setName = fieldText(rec + 0x30, 32).trimmed();
    in.hexName = fieldText(reinterpret_cast<const uint8_t*>(ctx_->hexFileName), sizeof ctx_->hexFileName);
    in.caption = id_.caption;
    in.gangBox = id_.gangBox;
    in.slotCount = QMR_SET_ENTRIES;
    in.columns = id_.listColumns;
    // Cleared before any return below, so the sent file's name serves one Device Setup only.
    prmJustSent_ = false;
    if (ctx_->prmNameCount < 1) {
        message(tr("Do the registration of the parameter file"), tr("Warning "), Icon::Error);
        log(QStringLiteral(">>COMMAND: Device Setup Cancel."));
        return;
    }
    if (!prmBuffer_) {
        // calloc gives a zero-filled record when no parameter file has been read.
        prmBuffer_ = static_cast<PrmRecord*>(std::calloc(1, sizeof(PrmRecord)));
        if (!prmBuffer_) {
            log(QStringLiteral("Alloc()  Error"));
            return;
        }
    }
    in.prms = prmList();
    in.settingSlots = slotRows();
    in.defaultSlot = defaultSlot();
    // The dialog writes into the context, so the parameter record, the settings record and the
    // slot number are saved; a cancel restores all three.
    auto savedPrm = std::make_unique<PrmRecord>();
    std::memcpy(savedPrm.get(), &ctx_->prm, sizeof(PrmRecord));
    std::vector<uint8_t> savedSet(ctx_->settingsRecord, ctx_->settingsRecord + sizeof ctx_->settingsRecord);
    uint8_t savedNumber = ctx_->settingsNumber;
    SetupDialogLogic dialog(ctx_, screen_, setupPort_.window(), std::move(in));
    dialog.endProgram = [this] { endProgram(); };
    // activeSetup_ points at this stack object only while runSetupDialog runs, so setupPort_'s
    // handler forwards records to it; it is reset before the dialog goes out of scope.
    activeSetup_ = &dialog;
    setupOpening();
    bool ok = screen_.runSetupDialog(dialog);
    activeSetup_ = nullptr;
    setupClosed();
    // The dialog can end the program through endProgram; then nothing is sent and nothing is
    // restored.
    if (ending_) return;
    if (ok) {
        // Accepted: the setting comes from the dialog, not from disk, and goes to the unit with
        // the setting send.
        setFromDisk_ = false;
        issue(cmd::SetSend);
    } else {
        std::memcpy(&ctx_->prm, savedPrm.get(), sizeof(PrmRecord));
        std::memcpy(ctx_->settingsRecord, savedSet.data(), savedSet.size());
        ctx_->settingsNumber = savedNumber;
    }
}

// ---- setting and parameter files ---------------------------------------------------------------------------
void ProgramEngine::parameterSend()
{
    log(QStringLiteral(">>COMMAND: PRM Send Command"));
    clearLog(true);
    // The unit's list is taken before the dialogs and used below to tell whether this file is
    // already registered.
    QList<PrmListEntry> onUnit = prmList();
    FileRequest req;
    req.folderKey = QStringLiteral("prs");
    req.filters = {{tr("Parameter files(*.prs)"), QStringLiteral("*.prs")}};
    req.defaultSuffix = QStringLiteral("prs");
    FileAnswer a;
    // Repeats until a parameter-file path is chosen or the dialog is cancelled.
    for (;;) {
        a = screen_.openFile(req);
        if (!a.chosen) return;
        if (isParameterFilePath(a.path.toStdString())) break;
        message(tr("Choose a parameter file"), tr("Warning"), Icon::Error);
    }
    const QString registration = fmt(tr("%s / Parameter registration"), s8(id_.caption).constData());
    if (screen_.message({fmt(tr("May I register %s ? "), s8(a.path).constData()), registration, Icon::Question,
                         Buttons::OkCancel}) != Answer::Ok)
        return;
    // The previous record is freed before the read, so a failed read leaves prmBuffer_ null.
    QMRFreePRM(prmBuffer_);
    prmBuffer_ = nullptr;
    log(QStringLiteral(">> ParameterFile Reading...."));
    prmBuffer_ = QMRReadPRM(a.path.toUtf8().constData(), 0);
    if (!prmBuffer_) {
        log(QStringLiteral("ParameterFile Read Error"));
        InputFile problem = checkInputFile(a.path.toStdString());
        // When the file passes checkInputFile, the read failure is reported as its size.
        QString why = problem == InputFile::Ok ? tr("is larger than a parameter file") : inputProblem(problem);
        message(fmt(tr("The parameter file %s %s."), s8(a.path).constData(), s8(why).constData()), Icon::Error);
        return;
    }
    log(QStringLiteral("Success Read ParameterFile."));
    if (!ctx_) {
        issue(cmd::PrmSend);  // logs its tag and says the library is missing
        return;
    }
    // The context gets the record before the checks; a failed check returns without sending.
    std::memcpy(&ctx_->prm, prmBuffer_, sizeof(PrmRecord));
    switch (checkParameterRecord(*prmBuffer_)) {
    case PrmFileCheck::ChecksumError:
        message(tr("It is a checksum, error"), Icon::Warning);
        log(QStringLiteral("ParameterFile Check sum Error"));
        return;
    case PrmFileCheck::TooNew:
        message(tr("It doesn't cope with this parameter file. \n Upgrade the GUI.  "), Icon::Warning);
        log(QStringLiteral("ParameterFile Version Error"));
        return;
    case PrmFileCheck::Ok: break;
    }
    const uint8_t* id = prmIdentity(prmBuffer_->prmImage);
    bool held = false;
    // A file counts as held when the first 4 bytes of its identity match any entry on the unit.
    for (const PrmListEntry& e : onUnit) held |= std::memcmp(e.id.data(), id, 4) == 0;
    if (held) {
        QString name = fieldText(prmBuffer_->prmImage + 16, 30);
        if (screen_.message({fmt(tr(" %s has already been registered  May I overwrite it? "), s8(name).constData()),
                             registration, Icon::Question, Buttons::OkCancel}) != Answer::Ok)
            return;
        // When the overwritten file is the one the current setting uses, Device Setup opens after
        // the following start command completes.
        if (std::memcmp(prmIdentity(ctx_->settingsRecord), id, 4) == 0) setupAfterStart_ = true;
    }
    // The next Device Setup then shows this file's name rather than the settings record's.
    prmJustSent_ = true;
    issue(cmd::PrmSend);
}

void ProgramEngine::settingDownload()
{
    clearLog(true);
    FileRequest req;
    req.folderKey = QStringLiteral("set");
    req.filters = {{tr("Setting files(*.set)"), QStringLiteral("*.set")}};
    req.defaultSuffix = QStringLiteral("set");
    SetRecord rec;
    QString path;
    // A missing file asks whether to choose again (Yes repeats the loop); any other error ends the
    // download.
    for (;;) {
        FileAnswer a = screen_.openFile(req);
        if (!a.chosen) return;
        path = q(setFilePathFor(a.path.toStdString()));
        InputFile problem = InputFile::Ok;
        SetFileResult result = readSetFile(path.toStdString(), rec, &problem);
        if (result == SetFileResult::Ok) break;
        if (problem == InputFile::Missing) {
            if (screen_.message({tr("SET File doesn't exist. Do you continue the management? "), tr("Confirmation"),
                                 Icon::Question, Buttons::YesNo}) == Answer::Yes)
                continue;
            return;
        }
        if (result == SetFileResult::WrongSize) {
            // A setting file must hold exactly 16384 bytes.
            message(fmt(tr("%s is not a setting file (a setting file holds 16384 bytes)."), s8(path).constData()), Icon::Error);
            return;
        }
        message(fmt(tr("The file %s %s."), s8(path).constData(), s8(inputProblem(problem)).constData()), Icon::Error);
        return;
    }
    if (!ctx_) {
        issue(cmd::SetSend);
        return;
    }
    // The setting's parameter identity must match one on the unit, compared on 4 bytes.
    bool known = false;
    const uint8_t* id = prmIdentity(reinterpret_cast<const uint8_t*>(&rec));
    for (const PrmListEntry& e : prmList()) known |= std::memcmp(e.id.data(), id, 4) == 0;
    if (!known) {
        message(tr("A parameter file doesn't exist"), Icon::Error);
        return;
    }
    // -1 means the list was cancelled.
    int slot = chooseSlot(ListMode::Registration);
    if (slot < 0) return;
    ctx_->settingsNumber = static_cast<uint8_t>(slot);
    if (setFileTooNew(rec)) {
        message(tr("It doesn't cope with this setting file. \n Upgrade the GUI.  "), Icon::Warning);
        log(QStringLiteral("SettingFile Version Error"));
        return;
    }
    std::memcpy(ctx_->settingsRecord, &rec, sizeof rec);
    // setFromDisk_ holds for this send only: callExport clears it for any command but the setting
    // send.
    setFromDisk_ = true;
    issue(cmd::SetSend);
}

void ProgramEngine::settingUpload()
{
    clearLog(true);
    // The chosen path is kept in setUploadPath_ and written by writeUploadedSetting once the
    // upload completes.
    int slot = chooseSlot(ListMode::Upload, &setUploadPath_);
    if (slot < 0) return;
    ctx_->settingsNumberChosen = static_cast<uint8_t>(slot);
    issue(cmd::SetUpload);
}

void ProgramEngine::settingDelete()
{
    clearLog(true);
    int slot = chooseSlot(ListMode::Delete);
    if (slot < 0) return;
    ctx_->setDeleteNumber = static_cast<uint8_t>(slot);
    issue(id_.setDeleteCommand);
}

int ProgramEngine::chooseSlot(ListMode mode, QString* path)
{
    SettingListLogic list(screen_, mode, slotRows(), prmList(), defaultSlot(), QMR_SET_ENTRIES);
    list.setColumns(id_.listColumns);
    if (!screen_.runSettingList(list)) return -1;
    // The path is filled only when the caller asks for it.
    if (path) *path = list.path();
    return list.slot();
}

void ProgramEngine::writeUploadedSetting()
{
    // With no path chosen, nothing is written.
    if (setUploadPath_.isEmpty()) return;
    writeUserFile(setUploadPath_, ctx_->settingsRecord, sizeof ctx_->settingsRecord,
                  tr("The setting file could not be written to %s: %s"), "SET File");
}

bool ProgramEngine::writeUserFile(const QString& path, const void* data, size_t n, const QString& failure, const char* kind)
{
    std::string why;
    // On failure the reason from writeWholeFile goes both into the box and into the log line; on
    // success only the log line is written.
    if (!writeWholeFile(path.toStdString(), data, n, &why)) {
        message(fmt(failure, s8(path).constData(), why.c_str()), Icon::Error);
        log(fmt(QStringLiteral("%s not written: %s: %s"), kind, s8(path).constData(), why.c_str()));
        return false;
    }
    log(fmt(QStringLiteral("%s written: %s"), kind, s8(path).constData()));
    return true;
}

// ---- the unit's lists ------------------------------------------------------------------------------------
QList<SlotRow> ProgramEngine::slotRows() const
{
    QList<SlotRow> rows;
    if (!ctx_) return rows;
    for (int i = 0; i < QMR_SET_ENTRIES; ++i) {
        // Each entry skips byte 0: the parameter name is bytes 1 to 32 and the setting name bytes
        // 33 to 64.
        const uint8_t* e = ctx_->setNameList[i];
        SlotRow r;
        r.prmName = fieldText(e + 1, 32).trimmed();
        r.setName = fieldText(e + 33, 32).trimmed();
        rows.append(r);
    }
    return rows;
}

QList<PrmListEntry> ProgramEngine::prmList() const
{
    QList<PrmListEntry> out;
    if (!ctx_) return out;
    // Bounded both by the count the unit reports and by QMR_PRM_NAME_MAX; each entry is a 4-byte
    // identity followed by a 32-byte name.
    for (int i = 0; i < ctx_->prmNameCount && i < QMR_PRM_NAME_MAX; ++i) {
        PrmListEntry e;
        std::memcpy(e.id.data(), ctx_->prmNameList[i], 4);
        e.name = fieldText(ctx_->prmNameList[i] + 4, 32);
        out.append(e);
    }
    return out;
}

int ProgramEngine::defaultSlot() const
{
    // -1 means no default: e.g. setValid true but settingsNumberValid false gives -1.
    return ctx_ && ctx_->setValid && ctx_->settingsNumberValid ? ctx_->settingsNumber : -1;
}

}  // namespace qmr::app
