/*
 * Drives the single-unit program on the shared program engine. It gives the engine its command
 * table and identity texts, decides which menu actions are enabled from the unit's context and
 * settings record, and turns menu choices into engine commands or dialogs. The engine calls back
 * around each command: prepareCommand readies the context, onIssue clears the result box,
 * commandCompleted and failure log and show outcomes, and unitImageShown refreshes the form. Most
 * decisions read the settings record held in the context, cast to SetRecord.
 */
#include "qm/qmlogic.h"

#include <cstring>

#include "checks/codes.h"
#include "core/images.h"
#include "engine/loghistory.h"
#include "core/summary.h"
#include "engine/text.h"
#include "qm/serialepv.h"
#include "core/setrecord.h"

namespace qmr::app {

namespace {

// QM's commands: number, export, start line, the no-library texts, whether
// issuing it grays the menu bar and clears the log, whether it makes the
// program busy and whether its completion enables the menus again.
std::vector<CommandRow> qmCommands()
{
    // QM's own rows are appended after the rows that every program shares.
    std::vector<CommandRow> rows = sharedCommands();
    // The serial-number EPV dialog starts and follows it itself.
    rows.push_back({0, cmd::SerialEpv, false, [](FlshContext* c) { return QMRFlshEXPEPV(c, 0); }, nullptr, nullptr, nullptr,
                    nullptr, false, Clears::No, false, false});
    rows.push_back(firmwareCommand(cmd::Firmware, ">>COMMAND: Firmware Update Command"));
    rows.push_back(setDeleteCommand(qmcmd::SetDelete));
    rows.push_back(sysWriteCommand(qmcmd::SysWrite));
    rows.push_back(readCommand(qmcmd::Read));
    return rows;
}

ProgramIdentity qmIdentity()
{
    // Holds the texts and numbers the engine uses where programs differ: the captions, the
    // loader's error box, the start time-out message, the reset log line, and which command
    // numbers mean set delete and read in this program.
    ProgramIdentity id;
    id.caption = QStringLiteral("Quillmarker");
    id.noPrmCaption = QStringLiteral("QM");
    id.loaderErrorCaption = QString::fromUtf8("警告");
    id.loaderMarkerText = " Quillmarkerファームではありません";
    id.startTimeoutText =
        QT_TRANSLATE_NOOP("ProgramEngine", "A time-out occurred. Confirm Power switch configuration \nRestart a target and the GUI");
    id.resetLine = ">>COMMAND: Reset.";
    id.setDeleteCommand = qmcmd::SetDelete;
    id.readCommand = qmcmd::Read;
    return id;
}

}  // namespace

QmLogic::QmLogic(QmScreen& screen, Options options)
    : ProgramEngine(screen, qmIdentity(), qmCommands(), std::move(options)), qm_(screen)
{
    about_.gui = QStringLiteral("V1.35(J)");
}

void QmLogic::start()
{
    // The library version needs no context, so it is read before one is opened.
    about_.library = q(libraryVersionText(QMRGetVersion()));
    openContext(">> FlashOpenning.... ");
    // After the start-up wait, the English flag goes into the context if one opened. Start is then
    // issued, and the device and link are marked ready before pushActions, so the first menu state
    // already reflects them.
    sleep(options().startupWaitMs, [this] {
        if (ctx()) ctx()->english = options().english ? 1 : 0;
        issue(cmd::Start);
        setDeviceReady(true);
        setLinkIdle(true);
        pushActions();
    });
}

// ---- the menus ------------------------------------------------------------------------------------
ActionState QmLogic::actions() const
{
    ActionState s;
    s.menus = menus();
    // The program counts as busy while the link is not idle; HEX download, setting download and
    // Setup also need an idle link.
    s.busy = !linkIdle();
    const auto* rec = ctx() ? reinterpret_cast<const SetRecord*>(ctx()->settingsRecord) : nullptr;
    bool hexAndSetup = ctx() && ctx()->hexCrc && ctx()->setupInfoValid;
    bool anySetting = ctx() && ctx()->setNameCount >= 1;
    // A class-block byte 0 equal to 2 turns off Verify and Signature, and a non-zero byte 6
    // enables Read.
    bool classTwo = rec && rec->classBlock[0] == 2;
    s.set(Action::HexDownload, linkIdle());
    s.set(Action::HexUpload, hexAndSetup);
    s.set(Action::ChecksumDisplay, hexAndSetup);
    s.set(Action::PrmDownload, true);
    s.set(Action::SetDownload, linkIdle());
    s.set(Action::SetUpload, anySetting);
    s.set(Action::SetDelete, anySetting);
    s.set(Action::Exit, true);
    s.set(Action::Setup, linkIdle());
    // Log history needs valid setup information and a setting record that both records the log and
    // has a non-zero standalone operation.
    s.set(Action::LogHistory, ctx() && ctx()->setupInfoValid && rec && rec->logRecording && rec->standaloneOp != 0);
    s.set(Action::Firmware, true);
    for (Action a : {Action::Blank, Action::Erase, Action::Program, Action::Epv, Action::SerialEpv, Action::Security,
                     Action::Checksum})
        s.set(a, deviceReady());
    s.set(Action::Verify, deviceReady() && !classTwo);
    s.set(Action::Signature, deviceReady() && !classTwo);
    s.set(Action::Read, rec && rec->classBlock[6] != 0);
    s.set(Action::About, true);
    return s;
}

void QmLogic::trigger(Action a)
{
    whenQuiet([this, a] {
        // The check runs inside the callback given to whenQuiet, so it judges the state when the
        // action runs. A disabled action, or any action once the program is ending, then does
        // nothing.
        if (ending() || !actions().isEnabled(a)) return;
        switch (a) {
        case Action::HexDownload: loadImage(); break;
        case Action::HexUpload: chooseUploadFile(); break;
        case Action::ChecksumDisplay: issue(cmd::UnitChecksum); break;
        case Action::PrmDownload: parameterSend(); break;
        case Action::SetDownload: settingDownload(); break;
        case Action::SetUpload: settingUpload(); break;
        case Action::SetDelete: settingDelete(); break;
        case Action::Exit:
            if (confirmExit()) screen().endProgram(0);
            break;
        case Action::Setup: issue(cmd::PrmSetList); break;
        case Action::LogHistory: issue(cmd::LogInfo); break;
        case Action::Firmware: unitFirmwareUpdate(); break;
        case Action::Blank: issue(cmd::Blank); break;
        case Action::Erase: issue(cmd::Erase); break;
        case Action::Program: issue(cmd::Program); break;
        case Action::Verify: issue(cmd::Verify); break;
        case Action::Epv: issue(cmd::Epv); break;
        case Action::SerialEpv: serialEpv(); break;
        case Action::Read: chooseReadFile(); break;
        case Action::Security: issue(cmd::Security); break;
        case Action::Checksum: issue(cmd::DeviceChecksum); break;
        case Action::Signature: issue(cmd::Signature); break;
        case Action::About: qm_.showAbout(about_); break;
        case Action::Count: break;
        }
    });
}

// ---- the form -----------------------------------------------------------------------------------------
void QmLogic::refreshForm()
{
    FormTexts f;
    if (ctx()) {
        SetRecord rec;
        // A local copy of the record goes to summarizeSetup. The eight setup texts are filled only
        // while setValid is set and stay empty otherwise. The HEX group and About texts follow the
        // context whenever one exists.
        std::memcpy(&rec, ctx()->settingsRecord, sizeof rec);
        if (ctx()->setValid) {
            SetupSummary s = summarizeSetup(rec, &ctx()->prm, ctx()->setupInfoValid != 0, translateFor);
            f.setting = q(s.setting);
            f.parameter = q(s.parameter);
            f.device = q(s.device);
            f.voltage = q(s.voltage);
            f.oscillator = q(s.oscillator);
            f.method = q(s.method);
            f.speed = q(s.speed);
            f.mode = q(s.mode);
        }
        f.hexName = fieldText(reinterpret_cast<const uint8_t*>(ctx()->hexFileName), sizeof ctx()->hexFileName);
        f.hexCrc = q(hexCrcText(ctx()->hexCrc));
        f.hexTime = q(hexTimestampText(ctx()->hexTimestamp, options().english));
        // The version word holds the major number in its high byte and the minor in its low byte:
        // 0x0205 gives 2 and 5, shown together with the build number.
        uint16_t v = qmr_info_version(ctx(), 0);
        about_.serial = q(serialNumberText(reinterpret_cast<const char*>(ctx()->usbSerial), sizeof ctx()->usbSerial));
        about_.firmware = q(firmwareVersionText(v >> 8, v & 0xFF, ctx()->buildNumber));
    }
    // With no context, the form is shown with all texts empty.
    form_ = f;
    qm_.showForm(form_);
}

// ---- dispatch -----------------------------------------------------------------------------------------
void QmLogic::beforePendingCommand()
{
    // Only the first call sends the request, because the flag stays set for the rest of the run.
    if (deviceInfoRead_) return;
    // The unit's serial number for About: a silent request the worker
    // answers before the command that follows.
    deviceInfoRead_ = true;
    QMRGetDeviceInfo(ctx(), 0);
}

void QmLogic::prepareCommand(const CommandRow& c)
{
    // Zeroing the signature buffer before a signature read means bytes left from an earlier read
    // cannot match the device head in commandCompleted.
    if (c.tagA == cmd::Signature) std::memset(ctx()->signature, 0, sizeof ctx()->signature);
    if (c.tagA == qmcmd::Read) {
        const auto* rec = reinterpret_cast<const SetRecord*>(ctx()->settingsRecord);
        // readEnd is one past the record's end block address: an end of 0x3FFFF gives 0x40000.
        ctx()->readEnd = rec->endBlockAddress.get() + 1;
    }
}

void QmLogic::onIssue(const CommandRow&)
{
    // The last result stands beside the status line until the next command.
    qm_.showResult(QString(), false);
}

namespace {

bool isDeviceOperation(int command)
{
    // These are the operations whose completion puts OK or NG in the result box.
    return oneOf(command, {cmd::Blank, cmd::Erase, cmd::Program, cmd::Verify, cmd::Security, cmd::DeviceChecksum, cmd::Epv,
                           cmd::Signature, qmcmd::Read});
}

}  // namespace

void QmLogic::unitImageShown(int command)
{
    refreshForm();
    // This runs once per run, on the first Start image. A firmware version below 0x0203, such as
    // 0x0202, brings up the warning; 0x0205 does not.
    if (command == cmd::Start && !firstStartDone_) {
        firstStartDone_ = true;
        if (qmr_info_version(ctx(), 0) < 0x0203)
            message(tr("Renew it because firmware version is old."), tr("Warning"), Icon::Error, true);
    }
}

void QmLogic::commandCompleted(const ProgressRecord& r)
{
    FlshContext* c = ctx();
    if (r.tagB == cmd::DeviceChecksum) log(QString::asprintf("CheckSum> %02X%02X", c->deviceChecksum[0], c->deviceChecksum[1]));
    if (r.tagB == cmd::Signature) {
        const auto* rec = reinterpret_cast<const SetRecord*>(c->settingsRecord);
        // Compares as many bytes as signatureLength gives for class-block byte 2 against the
        // device head in the setting record.
        bool same = std::memcmp(c->signature, rec->deviceHead, signatureLength(rec->classBlock[2], false)) == 0;
        log(same ? QStringLiteral("Signature > OK") : QStringLiteral("Signature > NG"));
    }
    if (r.tagB == cmd::Security) log(c->securityResult == 1 ? QStringLiteral(">Security : OK") : QStringLiteral(">Security : NG"));
    if (isDeviceOperation(r.tagB)) {
        // The unit finished without error; a signature or security check may still fail.
        bool passed = true;
        if (r.tagB == cmd::Signature) {
            const auto* rec = reinterpret_cast<const SetRecord*>(c->settingsRecord);
            passed = std::memcmp(c->signature, rec->deviceHead, signatureLength(rec->classBlock[2], false)) == 0;
        }
        // A security check passes only when the unit reports 1; any other value, 0 included, shows
        // NG.
        if (r.tagB == cmd::Security) passed = c->securityResult == 1;
        qm_.showResult(passed ? QStringLiteral("OK") : QStringLiteral("NG"), passed);
    }
    // This check uses tagA, unlike the checks above, which use tagB.
    if (r.tagA == cmd::LogInfo) logHistory();
}

void QmLogic::readCompleted() { writeReadOut(readPath_); }

void QmLogic::failure(const ProgressRecord& r)
{
    const int code = r.code, tagB = r.tagB, tagA = r.tagA;
    // Any failure in the start phase stops the start time-out timer, so the timer does not fire
    // after the error has already been reported.
    if (tagB == QMR_PHASE_START) screen().stopTimer(Timer::StartTimeout);
    // Communication failures end the program at once and skip afterFailure.
    if (oneOf(code, {QMR_E_SHORTWRITE, QMR_E_SHORTREAD, QMR_E_READ})) {
        linkBroke();
        message(tr("A USB communications error happened. \nActivate graphical interface program again."), Icon::Error);
        endProgram();
        return;
    }
    const bool nandRead =
        (tagB == QMR_PHASE_START && oneOf(code, {QMR_ST_NO_ROOM, QMR_ST_ECC, QMR_ST_OTHER})) ||
        (tagB == QMR_PHASE_START_STATUS && oneOf(code, {QMR_ST_NO_ROOM, QMR_ST_ECC, QMR_ST_OTHER})) ||
        (tagB == QMR_PHASE_CHECKSUM && oneOf(code, {QMR_ST_ECC, QMR_ST_TABLE, QMR_ST_OTHER})) ||
        (tagB == QMR_PHASE_PRM_UPLOAD && oneOf(code, {QMR_ST_NO_PRM, QMR_ST_ECC, QMR_ST_TABLE, QMR_ST_NAND_READ_FATAL,
                                                      QMR_ST_NAND_READ, QMR_ST_OTHER}));
    // NAND errors during start, start status, checksum or parameter upload end the program. The
    // later start-phase branch only sees codes outside this set.
    if (nandRead) {
        message(tr("A reading error happened in NANDFlash  \nHardware broke down  "), Icon::Error);
        endProgram();
        return;
    }
    // A NAND error while sending parameters also ends the program before afterFailure.
    if (tagB == cmd::PrmSend && oneOf(code, {QMR_ST_NO_ROOM, QMR_ST_NO_PRM, QMR_ST_ECC, QMR_ST_NAND_PROGRAM, QMR_ST_TABLE,
                                             QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ, QMR_ST_OTHER})) {
        message(tr("The error writed with NANDFlash happened \nHardware broke down  "), Icon::Error);
        endProgram();
        return;
    }
    if (code == QMR_E_NOTFOUND) {
        // No unit answered the reset: say what to check and how to try the program without one.
        message(QString::fromUtf8(r.text) + QStringLiteral("\n") +
                    tr("No unit was found. Check the USB cable, the unit's power and your permission to use it "
                       "(the dialout group or the udev rules). To try the program on the simulated unit, start it "
                       "with QMR_LINK=sim."),
                Icon::Error);
    } else if ((tagB == QMR_PHASE_START && oneOf(code, {QMR_ST_NO_HEX, QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ})) ||
               (tagB == QMR_PHASE_CHECKSUM && oneOf(code, {QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ})) ||
               (tagB == QMR_PHASE_SET_LIST && oneOf(code, {QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ}))) {
        message(tr("A reading error happened "), Icon::Error);
    } else if (tagB == QMR_PHASE_START && code == QMR_ST_FIRMWARE) {
        message(QString::fromUtf8(r.text), Icon::Error);
    } else if (tagB == cmd::SetSend || tagB == cmd::HexDownload) {
        if (code != QMR_ST_OK) message(tr("A write error happened "), Icon::Error);
        // When settingFromDisk is false, the failed download invalidates what the unit held. A
        // zero hexCrc turns off HEX upload and checksum display, and a zero setValid leaves the
        // setup texts empty at the next refresh.
        if (!settingFromDisk()) {
            if (tagB == cmd::HexDownload) ctx()->hexCrc = 0;
            else ctx()->setValid = 0;
        }
    } else if (oneOf(tagB, {cmd::SetUpload, cmd::HexUpload, cmd::HexInfo})) {
        message(tr("A reading error happened "), Icon::Error);
        ctx()->setValid = 0;
        if (tagB == cmd::HexInfo) {
            // A failed HEX information read clears the name, time stamp and CRC both in the
            // context and on the form at once.
            std::memset(ctx()->hexFileName, 0, sizeof ctx()->hexFileName);
            std::memset(ctx()->hexTimestamp, 0, sizeof ctx()->hexTimestamp);
            ctx()->hexCrc = 0;
            form_.hexName.clear();
            form_.hexTime.clear();
            form_.hexCrc.clear();
            qm_.showForm(form_);
        }
    } else if (oneOf(tagA, {cmd::Blank, cmd::Erase, cmd::Program, cmd::Verify, cmd::Security, cmd::DeviceChecksum, cmd::Epv,
                            cmd::Signature, cmd::Progress, qmcmd::Read})) {
        // For example, code 0x1f shows "NG [Error Code : 1f]" beside the status line, followed by
        // the unit's own text in a box.
        qm_.showResult(QString::asprintf("NG [Error Code : %02x]", code), false);
        message(QString::fromUtf8(r.text), Icon::Error);
    }
    // Every branch that did not end the program reaches this call.
    afterFailure();
}

// ---- files --------------------------------------------------------------------------------------------
void QmLogic::chooseReadFile()
{
    QString path = chooseSRecordFile("Cancel Read Command.");
    // An empty path means the choice was cancelled. The path is kept so readCompleted writes the
    // read-out there.
    if (path.isEmpty()) return;
    readPath_ = path;
    issue(qmcmd::Read);
}

// ---- small dialogs ---------------------------------------------------------------------------------------
void QmLogic::serialEpv()
{
    // Clears the log and the status before the dialog opens.
    clearLog(true);
    const auto* rec = reinterpret_cast<const SetRecord*>(ctx()->settingsRecord);
    SerialEpvLogic dialog(ctx(), screen(), dialogWindow(), rec->endBlockAddress.get());
    dialog.caption = identity().caption;
    // The callback holds a reference to the dialog on the stack. It is therefore handed over
    // before the dialog opens and withdrawn after it closes, before the dialog goes out of scope.
    takeDialogRecords([&dialog] { dialog.onProgress(); });
    dialog.open();
    qm_.runSerialEpv(dialog);
    dialog.close();
    takeDialogRecords(nullptr);
}

void QmLogic::logHistory()
{
    std::array<uint16_t, 32> list{};
    // Copies the unit's NG list into a 32-entry array for the dialog.
    std::memcpy(list.data(), ctx()->ngList, sizeof ctx()->ngList);
    const auto* rec = reinterpret_cast<const SetRecord*>(ctx()->settingsRecord);
    LogHistoryLogic dialog(screen(), rec->standaloneOp, static_cast<int32_t>(ctx()->okCount), static_cast<int32_t>(ctx()->ngCount),
                           list, options().english);
    dialog.caption = identity().caption;
    dialog.log = [this](const QString& line) { log(line); };
    // LogClear is issued only when the dialog returns true and a clear was requested in it.
    if (screen().runLogHistory(dialog) && dialog.clearRequested()) issue(cmd::LogClear);
}

}  // namespace qmr::app
