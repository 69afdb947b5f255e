/*
 * Drives the gang programmer's form on top of ProgramEngine, which it builds from the gang command
 * table and identity below. A menu choice reaches trigger(), waits for a quiet moment and issues a
 * command. The engine calls back through onIssue and prepareCommand before the command runs,
 * showRecord for each progress record, and commandCompleted, readCompleted or failure at the end.
 * Each callback updates units_, the eight columns it pushes to the screen. guiBusy_ is shared with
 * a watcher thread, started after Start succeeds with a valid setup, which asks the GUI thread to
 * poll the start buttons whenever the program stays idle.
 */
#include "gang/ganglogic.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

#include "checks/codes.h"
#include "core/images.h"
#include "core/unitcontext.h"
#include "core/summary.h"
#include "engine/librarytitles.h"
#include "engine/text.h"
#include "core/setrecord.h"

namespace qmr::app {

namespace {

// The gang program's commands: the number a menu issues, the tagA it runs
// with, the export, the start line, the no-library texts, whether issuing it
// grays the menu bar and clears the log and the unit rows, whether it makes
// the program busy and whether its completion enables the menus again.
std::vector<CommandRow> gangCommands()
{
    // Starts from the rows every program shares, then overrides two of them and appends the rows
    // only the gang box knows.
    std::vector<CommandRow> rows = sharedCommands();
    // The gang box's log clear leaves the menus to the box's answer; its image
    // information keeps the log as it is.
    commandRow(rows, cmd::LogClear).reenables = false;
    commandRow(rows, cmd::HexInfo).clears = Clears::No;
    // Serial EPV needs a parameter file: the row carries the texts for when none has been read,
    // and like the device operations it clears the log and the unit rows.
    rows.push_back({cmd::SerialEpv, cmd::SerialEpv, true, [](FlshContext* c) { return QMRFlshEXPEPV(c, 0); },
                    ">>COMMAND: Serial Epv", ">>COMMAND: AutoProcedure(Epv)",
                    QT_TRANSLATE_NOOP("ProgramEngine", "Please Read a PRM File for EPV."), "PRM File is not Read.", true,
                    Clears::Yes, true, true});
    rows.push_back(firmwareCommand(gangcmd::GangFirmware, ">>COMMAND: GANG Firmware Update Command"));
    rows.push_back(firmwareCommand(gangcmd::UnitFirmware, ">>COMMAND: QM Firmware Update Command"));
    rows.push_back(setDeleteCommand(gangcmd::SetDelete));
    rows.push_back(sysWriteCommand(gangcmd::SysWrite));
    rows.push_back(readCommand(gangcmd::ReadSocket));
    // The start-button poll runs often from the watcher, so its row clears nothing, never makes
    // the program busy and leaves the menus as they are; showRecord also keeps its records out of
    // the log.
    rows.push_back({gangcmd::ButtonInfo, gangcmd::ButtonInfo, false, [](FlshContext* c) { return QMRFlshSBtnInfo(c, 0); },
                    ">>COMMAND: Start Buttom Info Command", nullptr, nullptr, nullptr, false, Clears::No, false, false});
    // Issued by afterError to unmask the start buttons; unlike the poll, its records are logged,
    // but showRecord keeps them off the status line.
    rows.push_back({gangcmd::ButtonMask, gangcmd::ButtonMask, false, [](FlshContext* c) { return QMRFlshBtnMask(c, 0); },
                    nullptr, ">>COMMAND: Button Mask NG", QT_TRANSLATE_NOOP("ProgramEngine", "Start Button Info NG."), nullptr,
                    false, Clears::No, false, false});
    return rows;
}

// Tunes the shared engine for the gang box: captions, which command numbers play the set-delete,
// read and firmware roles, logging choices, the image size limit and the widths of the list
// columns.
ProgramIdentity gangIdentity()
{
    ProgramIdentity id;
    id.caption = QStringLiteral("Quill GANG Marker");
    id.noPrmCaption = id.caption;
    id.loaderErrorCaption = QStringLiteral("Warning");
    id.loaderMarkerText = " Quill GANG Markerファームではありません";
    id.startTimeoutText = QT_TRANSLATE_NOOP("ProgramEngine", "A time-out occurred.\nRestart a target and the GUI");
    id.setDeleteCommand = gangcmd::SetDelete;
    id.readCommand = gangcmd::ReadSocket;
    id.unitFirmwareCommand = gangcmd::UnitFirmware;
    id.gangFirmwareCommand = gangcmd::GangFirmware;
    id.setupLogLine = false;
    id.checksumAlwaysLogged = true;
    id.firmwareClearsLog = true;
    id.firmwareBoxEveryStage = true;
    id.imageLimit = kGangImageLimit;
    id.gangBox = true;
    id.listColumns = {30, 196, 196};
    return id;
}

}  // namespace

// The engine receives a copy of the options and gopt_ takes the moved original; the watcher reads
// its poll intervals from gopt_.
GangLogic::GangLogic(GangScreen& screen, Options options)
    : ProgramEngine(screen, gangIdentity(), gangCommands(), options), gang_(screen), gopt_(std::move(options))
{
    about_.gui = QStringLiteral("V1.14(J)");
}

// The watcher dereferences this object, so it must be stopped and joined here before any member is
// destroyed.
GangLogic::~GangLogic()
{
    {
        // Writing the closing state under watchMutex_ means the watcher either sees it before it
        // waits or is woken by the notify below, so no wake-up is lost.
        std::lock_guard<std::mutex> g(watchMutex_);
        guiBusy_ = kGuiClosing;  // the watcher ends
    }
    watchWake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

// The unit records are zeroed before Start runs; the delayed block then sets the language, issues
// Start and marks the device ready and the link idle, so the menus open up.
void GangLogic::start()
{
    about_.library = q(libraryVersionText(QMRGetVersion()));
    openContext(nullptr);
    if (ctx()) std::memset(ctx()->units, 0, sizeof ctx()->units);
    sleep(options().startupWaitMs, [this] {
        if (ctx()) ctx()->english = options().english ? 1 : 0;
        issue(cmd::Start);
        setDeviceReady(true);
        setLinkIdle(true);
        // Serial numbering starts off until the serial settings dialog is accepted.
        serial_ = SerialSettings{};  // not yet entered
        pushActions();
    });
}

// A position holds a unit when the box reports a version other than 0xFFFF for it; a missing
// context or an index outside 0..kUnitPositions-1 counts as empty.
bool GangLogic::present(int i) const { return ctx() && i >= 0 && i < kUnitPositions && qmr_info_version(ctx(), i) != 0xFFFF; }

// ---- the menus ------------------------------------------------------------------------------------
ActionState GangLogic::actions() const
{
    // Most entries also need commandsAllowed_, which failure() clears when the box reports a
    // firmware status. The two firmware updates stay enabled, so that state can still be repaired.
    ActionState s;
    s.menus = menus();
    s.busy = !linkIdle();
    const auto* rec = ctx() ? reinterpret_cast<const SetRecord*>(ctx()->settingsRecord) : nullptr;
    const bool allowed = commandsAllowed_;
    const bool hexAndSetup = ctx() && ctx()->hexCrc && ctx()->setupInfoValid;
    const bool anySetting = ctx() && ctx()->setNameCount >= 1;
    // Class block byte 0 equal to 2 turns Verify and Signature off; byte 6 being nonzero is what
    // enables Read.
    const bool classTwo = rec && rec->classBlock[0] == 2;
    s.set(GangAction::HexDownload, allowed && linkIdle());
    s.set(GangAction::HexUpload, allowed && hexAndSetup);
    s.set(GangAction::ChecksumDisplay, allowed && hexAndSetup);
    // A parameter file is registered before any setting can be made for it.
    s.set(GangAction::PrmDownload, allowed);
    s.set(GangAction::SetDownload, allowed && linkIdle());
    s.set(GangAction::SetUpload, allowed && anySetting);
    s.set(GangAction::SetDelete, allowed && anySetting);
    s.set(GangAction::Exit, true);
    s.set(GangAction::Setup, allowed && linkIdle());
    s.set(GangAction::GangFirmware, true);
    s.set(GangAction::UnitFirmware, true);
    for (GangAction a : {GangAction::Blank, GangAction::Erase, GangAction::Program, GangAction::Epv, GangAction::SerialSettings,
                         GangAction::Security, GangAction::Checksum})
        s.set(a, allowed && deviceReady());
    s.set(GangAction::Verify, deviceReady() && !classTwo);
    s.set(GangAction::Signature, deviceReady() && !classTwo);
    s.set(GangAction::Read, rec && rec->classBlock[6] != 0);
    s.set(GangAction::About, true);
    return s;
}

void GangLogic::trigger(GangAction a)
{
    // The action runs later, so its enabled state is checked again then: the state may have
    // changed since the click.
    whenQuiet([this, a] {
        if (ending() || !actions().isEnabled(a)) return;
        switch (a) {
        case GangAction::HexDownload: loadImage(); break;
        case GangAction::HexUpload: chooseUploadFile(); break;
        case GangAction::ChecksumDisplay: issue(cmd::UnitChecksum); break;
        case GangAction::PrmDownload: parameterSend(); break;
        case GangAction::SetDownload: settingDownload(); break;
        case GangAction::SetUpload: settingUpload(); break;
        case GangAction::SetDelete: settingDelete(); break;
        case GangAction::Exit:
            if (confirmExit()) screen().endProgram(0);
            break;
        case GangAction::Setup: issue(cmd::PrmSetList); break;
        case GangAction::GangFirmware: gangFirmwareUpdate(); break;
        case GangAction::UnitFirmware: unitFirmwareUpdate(); break;
        case GangAction::Blank: issue(cmd::Blank); break;
        case GangAction::Erase: issue(cmd::Erase); break;
        case GangAction::Program: issue(cmd::Program); break;
        case GangAction::Verify: issue(cmd::Verify); break;
        case GangAction::Epv: startEpv(); break;
        case GangAction::SerialSettings:
            // Old results and rows are wiped before the dialog, so earlier serial numbers cannot
            // be mistaken for new ones.
            for (UnitColumn& u : units_) clearResult(u, true);
            pushUnits();
            serialSettingsDialog();
            break;
        case GangAction::Read: readSockets(); break;
        case GangAction::Security: issue(cmd::Security); break;
        case GangAction::Checksum: issue(cmd::DeviceChecksum); break;
        case GangAction::Signature: issue(cmd::Signature); break;
        case GangAction::About: gang_.showAbout(about_); break;
        case GangAction::Count: break;
        }
    });
}

// ---- the log, the unit columns -------------------------------------------------------------------------
void GangLogic::clearLog(bool statusToo)
{
    // Clearing the log in the gang program also empties every unit column, rows included.
    ProgramEngine::clearLog(statusToo);
    for (UnitColumn& u : units_) clearResult(u, true);
    pushUnits();
}

void GangLogic::pushUnits() { gang_.showUnits(units_); }

// With rowsToo false the serial numbers and checksums in rowA/rowB survive; markUnits uses that so
// the old rows stay until new results arrive.
void GangLogic::clearResult(UnitColumn& u, bool rowsToo)
{
    if (rowsToo) u.rowA.clear(), u.rowB.clear();
    u.result = UnitResult::None;
    u.percent = u.error = 0;
    u.errorText.clear();
    u.check = false;
}

// Used for yes/no checks (signature, security): check marks the result as a comparison rather than
// a finished operation.
void GangLogic::checkResult(UnitColumn& u, bool passed)
{
    u.result = passed ? UnitResult::Ok : UnitResult::Ng;
    u.check = true;
    u.error = 0;
    u.errorText.clear();
}

// Recounts presentUnits_ and resets every image to Present or None, which also removes earlier
// Failed marks.
void GangLogic::drawUnitImages()
{
    presentUnits_ = 0;
    for (int i = 0; i < kUnitPositions; ++i) {
        units_[size_t(i)].image = present(i) ? UnitImage::Present : UnitImage::None;
        presentUnits_ += present(i);
    }
    pushUnits();
}

void GangLogic::markUnits()
{
    for (UnitColumn& u : units_) clearResult(u, false);
    drawUnitImages();
}

void GangLogic::showUnitProgress()
{
    // Positions that take no part are left untouched. Running ones show their percent, and
    // finished ones show OK or NG with the target error text; an error also switches the picture
    // to Failed.
    for (int i = 0; i < kUnitPositions; ++i) {
        const UnitSlot& u = slot(i);
        UnitColumn& col = units_[size_t(i)];
        if (!u.active) continue;
        col.check = false;
        if (!u.finished) {
            col.result = UnitResult::Running;
            col.percent = u.percent;
            continue;
        }
        col.result = u.error ? UnitResult::Ng : UnitResult::Ok;
        col.error = u.error;
        col.errorText = u.error ? QString::fromUtf8(checks::targetErrorText(u.error, options().english)) : QString();
        if (u.error) col.image = UnitImage::Failed;
    }
    pushUnits();
}

// ---- dispatch -----------------------------------------------------------------------------------------
void GangLogic::onIssue(const CommandRow& c)
{
    // Every command except the setup list and the button mask marks the GUI busy, which keeps the
    // watcher from polling during it.
    if (c.pending != cmd::PrmSetList && c.pending != gangcmd::ButtonMask) guiBusy_ = kGuiBusy;
}

void GangLogic::prepareCommand(const CommandRow& c)
{
    guiBusy_ = kGuiBusy;
    // The firmware target tells the library which firmware to write: 1 for the gang box, 2 for the
    // units.
    if (c.pending == gangcmd::GangFirmware) ctx()->firmwareTarget = 1;
    if (c.pending == gangcmd::UnitFirmware) ctx()->firmwareTarget = 2;
    // A read covers up to the end block address plus one, e.g. an end of 0x7FFFF gives 0x80000, on
    // the 1-based socket readSockets chose; this needs a context and a loaded settings record.
    if (c.tagA == gangcmd::ReadSocket) {
        const auto* rec = reinterpret_cast<const SetRecord*>(ctx()->settingsRecord);
        ctx()->readEnd = rec->endBlockAddress.get() + 1;
        ctx()->readUnit = static_cast<uint8_t>(readSocket_);
    }
}

void GangLogic::becameIdle() { guiBusy_ = kGuiIdle; }

void GangLogic::showRecord(const ProgressRecord& r)
{
    // The reset's records and the start-button polls stay out of the log and the status line.
    const bool reset = ofReset(classify(r));
    if (r.tagA != gangcmd::ButtonInfo && !reset) logRecord(r);
    if (r.tagA != gangcmd::ButtonInfo && r.tagA != gangcmd::ButtonMask && !reset) screen().setStatus(libraryTitle(r.title));
    // The progress bar is always updated; unit columns only redraw on even percents of a progress
    // poll, so 37 is skipped and 38 redraws.
    screen().setProgress(r.percent);
    if (ofProgressPoll(r) && r.percent % 2 == 0) showUnitProgress();
}

void GangLogic::beforeProgressPoll() { markUnits(); }

// With no unit present the ready state is left as it was.
void GangLogic::recomputeDeviceReady()
{
    // Only when the box holds a unit (the single unit tests setValid here).
    if (presentUnits_) setDeviceReady(ctx() && ctx()->setupInfoValid && ctx()->hexCrc);
}

bool GangLogic::holdsSetting() const { return ctx() && ctx()->setupInfoValid; }

// ---- the form -----------------------------------------------------------------------------------------
void GangLogic::refreshForm()
{
    GangForm f;
    if (ctx()) {
        SetRecord rec;
        // The form reads a copy of the settings record; without valid setup information the
        // setting fields stay empty while the HEX fields are still filled.
        std::memcpy(&rec, ctx()->settingsRecord, sizeof rec);
        if (ctx()->setupInfoValid) {
            SetupSummary s = summarizeSetup(rec, &ctx()->prm, true, translateFor);
            f.setting = q(s.setting);
            f.parameter = q(s.parameter);
            f.device = q(s.device);
            f.oscillator = q(s.oscillator);
            f.method = q(s.method);
            f.speed = q(s.speed);
            f.mode = q(s.mode);
        }
        if (ctx()->settingsNumberValid) f.settingNumber = QString::asprintf("%d", ctx()->settingsNumber);
        f.hexName = fieldText(reinterpret_cast<const uint8_t*>(ctx()->hexFileName), sizeof ctx()->hexFileName);
        f.hexCrc = q(hexCrcText(ctx()->hexCrc));
        f.hexTime = q(hexTimestampText(ctx()->hexTimestamp, options().english));
        uint16_t g = qmr_info_gang_version(ctx());
        // The gang version's high byte is the major number and the low byte prints as two hex
        // digits, so 0x0114 gives "V1.14".
        about_.firmware = QString::asprintf("V%d.%02x(Build%04d)", g >> 8, g & 0xFF, qmr_info_build(ctx()));
        for (int i = 0; i < kUnitPositions; ++i) {
            about_.present[size_t(i)] = present(i);
            uint16_t v = qmr_info_version(ctx(), i);
            // Unit versions print the low byte in decimal, so 0x0203 gives "Ver 2.03"; absent
            // positions get empty texts.
            about_.version[size_t(i)] = present(i) ? QString::asprintf("Ver %x.%02d", v >> 8, v & 0xFF) : QString();
            about_.build[size_t(i)] = present(i) ? QString::asprintf("(%04d)", qmr_info_unit_word(ctx(), i)) : QString();
        }
    }
    form_ = f;
    gang_.showForm(form_);
    drawUnitImages();
}

// Runs once, after the first unit image is shown. A differing unit version is reported in place of
// an old one, so {0x0202, 0x0201} shows only the "different" message.
void GangLogic::firmwareAgeChecks()
{
    if (qmr_info_gang_version(ctx()) < 0x0102)
        message(tr("Renew it because firmware version is old."), tr("Warning"), Icon::Error, true);
    std::vector<uint16_t> versions;
    for (int i = 0; i < kUnitPositions; ++i)
        if (present(i)) versions.push_back(qmr_info_version(ctx(), i));
    if (versions.empty()) return;
    bool differ = false, old = false;
    for (uint16_t v : versions) {
        differ |= v != versions.front();
        old |= v < 0x0202;
    }
    if (versions.size() > 1 && differ)
        message(tr("Renew it because QM version is different."), tr("Warning"), Icon::Error, true);
    else if (old)
        message(tr("Renew it because QM firmware version is old."), tr("Warning"), Icon::Error, true);
}

// ---- completions --------------------------------------------------------------------------------------
void GangLogic::deviceResults(const ProgressRecord& r, bool setReady)
{
    // Only the checksum, signature and security commands fill the columns here. Any other command
    // returns early, without redrawing or making the device ready, whatever setReady says.
    const auto* rec = reinterpret_cast<const SetRecord*>(ctx()->settingsRecord);
    if (r.tagB == cmd::DeviceChecksum) {
        for (int i = 0; i < kUnitPositions; ++i) {
            const UnitSlot& u = slot(i);
            if (!u.active) continue;
            // The two checksum bytes become four hex digits in rowB, e.g. 0x12 and 0xAB give
            // "12AB"; a unit with an error gets an empty row.
            units_[size_t(i)].rowB =
                u.error ? QString() : QString::asprintf("%02X%02X", u.deviceChecksum[0], u.deviceChecksum[1]);
        }
    } else if (r.tagB == cmd::Signature) {
        // Each unit's signature is compared with the record's device head over the length its
        // class byte 2 gives.
        const size_t n = signatureLength(rec->classBlock[2], true);
        for (int i = 0; i < kUnitPositions; ++i) {
            const UnitSlot& u = slot(i);
            if (!u.active) continue;
            checkResult(units_[size_t(i)], std::memcmp(u.signature, rec->deviceHead, n) == 0);
        }
    } else if (r.tagB == cmd::Security) {
        for (int i = 0; i < kUnitPositions; ++i)
            if (slot(i).active) checkResult(units_[size_t(i)], slot(i).securityOk == 1);
    } else {
        return;
    }
    pushUnits();
    if (setReady) {
        setDeviceReady(true);
        enableMenuBar();
    }
}

// Shows each active unit's serial number: an 8-byte number is split into two 32-bit hex halves in
// rowA and rowB, and other sizes go to rowB as text. Numbers of failed units are gathered for the
// missing-number list.
void GangLogic::serialResults()
{
    const int size = serial_.size;
    QString failed;
    int last = -1;
    for (int i = 0; i < kUnitPositions; ++i) {
        const UnitSlot& u = slot(i);
        if (!u.active) continue;
        last = i;
        const uint64_t n = serialNumbers_[size_t(i)];
        UnitColumn& col = units_[size_t(i)];
        if (u.error) {
            failed += q(serialText(n, size)) + QLatin1Char(' ');
            col.rowA.clear();
            col.rowB.clear();
        } else if (size == 8) {
            col.rowA = QString::asprintf("%08x", static_cast<unsigned>(n >> 32));
            col.rowB = QString::asprintf("%08x", static_cast<unsigned>(n));
        } else {
            col.rowB = q(serialText(n, size));
        }
    }
    pushUnits();
    // Each failure adds a number and a space, so any failure passes this test; each run's failures
    // become one more line of the list.
    if (failed.size() > 1) {
        if (!missingNumbers_.isEmpty()) missingNumbers_ += QStringLiteral("\r\n");
        missingNumbers_ += failed;
        gang_.showMissingNumbers(missingNumbers_);
    }
    if (ctx()) ctx()->tagA = 0;
    // The next base follows the last position that took part, good or not:
    // failed devices use their numbers up.
    if (last >= 0) serial_.base = nextSerial(serialNumbers_, last, size, serial_.down);
    showSerialSettings();
}

// Called when a command's unit image has been shown: the form is refreshed, and the watcher starts
// once, after Start completes with a valid setup.
void GangLogic::unitImageShown(int command)
{
    linkReady_ = true;
    refreshForm();
    if (!firstStartDone_) {
        firstStartDone_ = true;
        firmwareAgeChecks();
    }
    if (command == cmd::Start && ctx()->setupInfoValid && !watcher_.joinable()) startWatcher();
}

void GangLogic::commandCompleted(const ProgressRecord& r)
{
    // A poll that finds a start button pressed begins EPV, with or without serial numbers, as if
    // chosen from the menu.
    if (r.tagA == gangcmd::ButtonInfo && ctx()->startButtons) startEpv();
    deviceResults(r, true);
    if (r.tagB == cmd::SerialEpv) serialResults();
}

// Writes the file for the socket just read, then moves to the next ticked socket. With sockets 2
// and 5 ticked: 2 is written and the count drops to 1, the scan skips 3 and 4, and 5 is read; when
// it completes the count reaches 0 and the chain stops.
void GangLogic::readCompleted()
{
    if (readSocket_ >= 1 && readSocket_ <= kUnitPositions) writeReadOut(readFileNames_[size_t(readSocket_ - 1)]);
    if (--readCount_ > 0) {
        int next = readSocket_ + 1;
        while (next <= kUnitPositions && !readSockets_[size_t(next - 1)]) ++next;
        if (next <= kUnitPositions) {
            readSocket_ = next;
            issue(gangcmd::ReadSocket);
        }
    }
}

void GangLogic::firmwareUpdated() { commandsAllowed_ = true; }

// ---- failures -----------------------------------------------------------------------------------------
void GangLogic::failure(const ProgressRecord& r)
{
    // Marked busy so the watcher stays quiet while the failure is handled; afterError sets it idle
    // again.
    guiBusy_ = kGuiBusy;
    const int code = r.code, tagB = r.tagB;
    auto ends = [this](const QString& text) {
        message(text, Icon::Error);
        endProgram();
    };
    const QString brokeDown = tr("A reading error happened in NANDFlash  \nHardware broke down  ");
    const QString erased = tr("A reading error happened in NANDFlash  \nAbnormal SET file is erased.  ");
    // A broken USB transfer ends the program: nothing more can be sent to the box.
    if (oneOf(code, {QMR_E_SHORTWRITE, QMR_E_SHORTREAD, QMR_E_READ})) {
        linkBroke();
        ends(tr("A USB communications error happened. \nActivate graphical interface program again."));
        return;
    }
    QString text;
    bool textGiven = false;
    // During Start the timeout is stopped first. A NAND read error deletes the current default
    // setting instead of reporting, and a firmware status blocks further commands until
    // firmwareUpdated.
    if (tagB == QMR_PHASE_START) {
        screen().stopTimer(Timer::StartTimeout);
        if (oneOf(code, {QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ})) {
            message(tr("A reading error happened in NANDFlash  \nDefault SET file is removed "), Icon::Error);
            ctx()->setDeleteNumber = ctx()->settingsNumber;
            ctx()->multiDelete = 0;
            issue(gangcmd::SetDelete);
            return;
        }
        if (code == QMR_ST_OTHER) return ends(brokeDown);
        if (code == QMR_ST_FIRMWARE) {
            text = QString::fromUtf8(checks::unitStatusText(QMR_ST_FIRMWARE, ctx()->english != 0));
            textGiven = true;
            commandsAllowed_ = false;
        } else {
            commandsAllowed_ = true;
        }
    }
    if (!textGiven) {
        if (tagB == QMR_PHASE_START_STATUS && oneOf(code, {QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ, QMR_ST_OTHER}))
            return ends(brokeDown);
        if (tagB == QMR_PHASE_SET_LIST && oneOf(code, {QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ})) {
            message(erased, Icon::Error);
            // Nine entries are deleted: the ones the set list marks broken.
            ctx()->multiDelete = 9;  // the entries the list marks broken
            issue(gangcmd::SetDelete);
            return;
        }
        // These commands read a stored setting or image, so a NAND read error on them deletes the
        // current setting while table and other errors end the program.
        const bool fileCommand = oneOf(tagB, {QMR_PHASE_CHECKSUM, cmd::SetUpload, cmd::HexDownload, cmd::HexUpload, cmd::HexInfo});
        if (fileCommand && oneOf(code, {QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ})) {
            message(erased, Icon::Error);
            ctx()->setDeleteNumber = ctx()->settingsNumber;
            ctx()->multiDelete = 0;
            issue(gangcmd::SetDelete);
            return;
        }
        if (fileCommand && oneOf(code, {QMR_ST_TABLE, QMR_ST_OTHER})) return ends(brokeDown);
        if (tagB == QMR_PHASE_PRM_UPLOAD && oneOf(code, {QMR_ST_TABLE, QMR_ST_NAND_READ_FATAL, QMR_ST_NAND_READ, QMR_ST_OTHER}))
            return ends(brokeDown);
        if (oneOf(tagB, {cmd::PrmSend, cmd::SetSend}) && oneOf(code, {QMR_ST_NO_ROOM, QMR_ST_TABLE}))
            return ends(tr("The error writed with NANDFlash happened \nHardware broke down  "));
    }
    // The failed command's results are still shown, but the device is not made ready here;
    // afterError decides what follows.
    deviceResults(r, false);
    if (tagB == cmd::SerialEpv) serialResults();
    if (!textGiven) {
        // HEX transfers report the record's own text; other commands get one "QM n : text" line
        // per failing unit, with n 1-based.
        if (tagB == cmd::HexDownload || tagB == cmd::HexUpload) {
            text = QString::fromUtf8(r.text);
        } else {
            for (int i = 0; i < kUnitPositions; ++i) {
                const UnitSlot& u = slot(i);
                if (!u.active || !u.error) continue;
                text += QString::asprintf("QM %d : %s  \n", i + 1, checks::targetErrorText(u.error, options().english));
                if (tagB == cmd::SerialEpv) units_[size_t(i)].rowA.clear(), units_[size_t(i)].rowB.clear();
            }
            pushUnits();
            // A failure no unit reports (the box refused the command) says what the record says.
            if (text.isEmpty()) text = QString::fromUtf8(r.text);
        }
    }
    message(text, Icon::Error);
    afterError();
}

// Does nothing once the program is ending. Otherwise it runs the shared failure handling, unmasks
// the buttons and lets the watcher poll again.
void GangLogic::afterError()
{
    if (ending()) return;
    afterFailure();
    // The start buttons are unmasked again.
    ctx()->buttonMask = 0;
    issue(gangcmd::ButtonMask);
    guiBusy_ = kGuiIdle;
}

// ---- the start-button watcher ----------------------------------------------------------------------------
void GangLogic::startWatcher()
{
    watcher_ = std::thread([this] { watch(); });
}

// A poll needs the GUI idle at the end of a short wait and again after a following long wait. The
// mutex is released during each wait, and the closing predicate ends the thread at once.
void GangLogic::watch()
{
    std::unique_lock<std::mutex> g(watchMutex_);
    auto closing = [this] { return guiBusy_.load() == kGuiClosing; };
    for (;;) {
        if (watchWake_.wait_for(g, std::chrono::milliseconds(gopt_.watchShortMs), closing)) return;
        if (guiBusy_.load() != kGuiIdle) continue;
        if (watchWake_.wait_for(g, std::chrono::milliseconds(gopt_.watchLongMs), closing)) return;
        if (guiBusy_.load() == kGuiIdle)
            QMetaObject::invokeMethod(this, [this] { enter([this] { onButtonPoll(); }); }, Qt::QueuedConnection);
    }
}

void GangLogic::onButtonPoll()
{
    if (guiBusy_.load() != kGuiIdle || !ctx() || ending() || !quiet() || !linkIdle()) return;
    // Marking busy before issuing keeps the watcher from queuing a second poll while this one
    // runs.
    guiBusy_ = kGuiBusy;
    issue(gangcmd::ButtonInfo);
}

// ---- serial numbers ---------------------------------------------------------------------------------------
void GangLogic::startEpv()
{
    // Without accepted serial settings, plain EPV runs.
    if (!serialEpvOn_) {
        issue(cmd::Epv);
        return;
    }
    // The eight numbers from the base, present positions or not.
    for (int i = 0; i < kUnitPositions; ++i) serialNumbers_[size_t(i)] = serialAt(serial_.base, serial_.size, serial_.down, uint32_t(i));
    if (ctx()) putSerialNumbers(ctx(), serial_.address, serial_.size, serialNumbers_);
    issue(cmd::SerialEpv);
}

void GangLogic::showSerialSettings()
{
    SerialBox b;
    b.on = serialEpvOn_;
    if (serialEpvOn_) {
        b.address = QString::asprintf("%x", serial_.address);
        b.size = QString::asprintf("%d", serial_.size);
        b.data = q(serialText(serial_.base, serial_.size));
        b.algorithm = serial_.down ? QStringLiteral("-1") : QStringLiteral("+1");
    }
    serialBox_ = b;
    gang_.showSerialBox(serialBox_);
}

// The dialog gets the current settings and the record's end block address, 0 without a record.
// Accepting turns serial numbering on with its result, and cancelling turns it off.
void GangLogic::serialSettingsDialog()
{
    const auto* rec = ctx() ? reinterpret_cast<const SetRecord*>(ctx()->settingsRecord) : nullptr;
    SerialSettingsLogic dialog(screen(), serial_, rec ? rec->endBlockAddress.get() : 0);
    // The start-button watcher stays quiet while the dialog is open.
    const int busy = guiBusy_.exchange(kGuiBusy);
    bool ok = gang_.runSerialSettings(dialog);
    guiBusy_ = busy;
    if (ok) {
        serial_ = dialog.result();
        serialEpvOn_ = true;
    } else {
        serialEpvOn_ = false;
    }
    showSerialSettings();
}

void GangLogic::setSerialEpv(bool on)
{
    // Ticking the box opens the dialog, so numbering is on only if the dialog is accepted.
    enter([this, on] {
        if (on) {
            serialSettingsDialog();
            return;
        }
        serialEpvOn_ = false;
        showSerialSettings();
    });
}

// ---- the read-out, socket by socket ------------------------------------------------------------------------
void GangLogic::readSockets()
{
    // The dialog only offers positions that hold a unit; cancelling it or ticking none reads
    // nothing.
    std::array<bool, 8> present{};
    for (int i = 0; i < kUnitPositions; ++i) present[size_t(i)] = this->present(i);
    ReadDialogLogic dialog(present);
    if (!gang_.runReadDialog(dialog) || dialog.count() == 0) return;
    QString path = chooseSRecordFile("Cancel Read Command.");
    if (path.isEmpty()) return;
    // dump.s gives dump1.s .. dump8.s, in the folder chosen.
    QFileInfo fi(path);
    // Names without a suffix stay bare, e.g. "dump" gives dump1 .. dump8.
    const QString base = fi.completeBaseName(), suffix = fi.suffix();
    for (int i = 0; i < kUnitPositions; ++i)
        readFileNames_[size_t(i)] =
            fi.dir().filePath(base + QString::number(i + 1) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    readCount_ = dialog.count();
    // Reading starts at the first ticked socket; readCompleted carries the chain through the
    // others.
    readSocket_ = 0;
    for (int p = 1; p <= kUnitPositions; ++p) {
        readSockets_[size_t(p - 1)] = dialog.ticked(p);
        if (!readSocket_ && dialog.ticked(p)) readSocket_ = p;
    }
    issue(gangcmd::ReadSocket);
}

// ---- firmware -------------------------------------------------------------------------------------------
void GangLogic::gangFirmwareUpdate()
{
    // Clears the log and the unit columns before asking for the file; a cancelled choice is only
    // logged.
    clearLog(true);
    log(QStringLiteral(">>COMMAND: Update GANG Firmware"));
    FileRequest req;
    req.folderKey = QStringLiteral("gang-firmware");
    req.filters = {{tr("QMGANG firmware(qmgang_fw*.hex)"), QStringLiteral("qmgang_fw*.hex")}};
    req.initialName = QStringLiteral("qmgang_fw*.hex");
    FileAnswer a = screen().openFile(req);
    if (!a.chosen) {
        log(QStringLiteral("Cancel Update Firmware."));
        return;
    }
    // When loadFirmwareFile succeeds the update goes on from there, and nothing more is done here.
    if (loadFirmwareFile(a.path, QMR_FW_CHECK_GANG)) return;
    // A file the loader cannot take at all is said, not passed over.
    screen().message({tr("Because there was no arbitrary file, FW update couldn't be done "), tr("Warning "), Icon::Error,
                     Buttons::Ok, true});
}

}  // namespace qmr::app
