/*
 * Runs each command in two phases: issue resets the link with QMRFlshReset and keeps the command's
 * number in pendingCommand_, and the reset's idle record, taken by onProgressMessage, makes
 * callExport start that command's export. Records arrive through the notify ports and are shown,
 * classified and dispatched by handleRecord. A device operation's first record starts a
 * QMRProgress poll, and a finished record goes to completion, which issues follow-up commands.
 * While sleep's wait runs, enter queues whatever arrives until the Wake timer runs the
 * continuation, then the deferred work in order, then the quiet queue. Program-specific behaviour
 * comes in through virtual hooks called at fixed points.
 */
#include "engine/engine.h"

#include "engine/menutexts.h"

#include <cstring>

#include "engine/setupdialog.h"
#include "engine/librarytitles.h"
#include "engine/text.h"

namespace qmr::app {

// ---- life ---------------------------------------------------------------------------------------
ProgramEngine::ProgramEngine(Screen& screen, ProgramIdentity identity, std::vector<CommandRow> commands,
                             EngineOptions options)
    : screen_(screen),
      id_(std::move(identity)),
      commands_(std::move(commands)),
      opt_(std::move(options)),
      mainPort_(this, [this](uint32_t) { enter([this] { onProgressMessage(); }); }),
      setupPort_(this, [this](uint32_t) {
          // The Setup dialog runs inside a handler: its records are never held back.
          if (activeSetup_) activeSetup_->onProgress();
          else enter([this] { onProgressMessage(); });
      }),
      dialogPort_(this, [this](uint32_t) {
          // While a dialog holds the announcements through takeDialogRecords, its handler gets
          // them directly, without enter's wait queue; otherwise they go to the engine's own
          // progress handling.
          if (dialogRecords_) dialogRecords_();
          else enter([this] { onProgressMessage(); });
      }),
      loaderPort_(this, [this](uint32_t) { enter([this] { onLoaderMessage(); }); })
{
    // The clock times each command: commandStartTime_ is read from it, and logRecord prints the
    // difference.
    clock_.start();
}

ProgramEngine::~ProgramEngine()
{
    // The quit goes out before the context closes (the worker takes it first).
    if (ctx_ && !usbError_) QMRFlshGUIQuit(ctx_);
    QMRFreePRM(prmBuffer_);
    prmBuffer_ = nullptr;
    if (hex_) QMRHexClose(hex_);
    hex_ = nullptr;
    loaderPath_.reset();
    // Each pointer is set to null after its release, so nothing later in the teardown sees a freed
    // block.
    if (ctx_) QMRFlshClose(ctx_);
    ctx_ = nullptr;
}

void ProgramEngine::openContext(const char* openingLine)
{
    if (openingLine) log(QString::fromLatin1(openingLine));
    ctx_ = opt_.open(mainPort_.window(), QMR_MSG_PROGRESS);
    log(ctx_ ? QStringLiteral("Flash Open OK") : QStringLiteral("Flash Open Error"));
    // Without a context nothing is lent, and issue then only logs the row's lines and shows its
    // message.
    if (!ctx_) return;
    // Each block is tried on its own: when an allocation throws bad_alloc, only the log line is
    // written, that buffer pointer of the context is left as it was, and the other block is still
    // tried.
    try {
        uploadBlock_.assign(QMR_IMAGE_SIZE, 0);
        ctx_->uploadBuffer = uploadBlock_.data();
    } catch (const std::bad_alloc&) {
        log(QStringLiteral("Cancel HGEX Load File."));
    }
    try {
        // 0x400000 bytes is the 4 MB read block.
        readBlock_.assign(0x400000, 0);
        ctx_->readBuffer = readBlock_.data();
    } catch (const std::bad_alloc&) {
        log(QStringLiteral("Cancel read hex Allock."));
    }
}

const CommandRow* ProgramEngine::byPending(int pending) const
{
    // Zero and negative numbers never match, so rows whose pending is 0 cannot be found.
    if (pending <= 0) return nullptr;
    for (const auto& c : commands_)
        if (c.pending == pending) return &c;
    return nullptr;
}

const CommandRow* ProgramEngine::byTag(int tagA) const
{
    // A linear search: with two rows sharing a tagA, the first one wins.
    for (const auto& c : commands_)
        if (c.tagA == tagA) return &c;
    return nullptr;
}

// ---- the waits ------------------------------------------------------------------------------------
void ProgramEngine::sleep(int ms, std::function<void()> then)
{
    // Only one wait is held: a new sleep replaces wake_, and asleep_ makes enter queue everything
    // until the Wake timer fires.
    asleep_ = true;
    wake_ = std::move(then);
    screen_.startTimer(Timer::Wake, ms);
}

void ProgramEngine::enter(std::function<void()> f)
{
    // During a wait, f goes to deferred_ and runs after the wait's continuation, in arrival order.
    if (asleep_) {
        deferred_.push_back(std::move(f));
        return;
    }
    f();
}

void ProgramEngine::whenQuiet(std::function<void()> f)
{
    // f runs at once only when nothing is queued ahead of it, so quiet work keeps its order;
    // otherwise drainQuiet runs it later.
    if (quiet() && quietQueue_.empty()) {
        f();
        return;
    }
    quietQueue_.push_back(std::move(f));
}

void ProgramEngine::drainQuiet()
{
    // Each f may issue a command and make the engine busy again, so quiet() is checked before
    // every entry, not once.
    while (quiet() && !quietQueue_.empty()) {
        auto f = std::move(quietQueue_.front());
        quietQueue_.pop_front();
        f();
    }
}

void ProgramEngine::timerFired(Timer t)
{
    if (t == Timer::Wake) {
        // A Wake that arrives after its wait has ended is ignored.
        if (!asleep_) return;
        asleep_ = false;
        auto then = std::move(wake_);
        wake_ = nullptr;
        if (then) then();
        // The continuation may start another sleep; the rest of the deferred work then waits for
        // the next wake.
        while (!asleep_ && !deferred_.empty()) {
            auto f = std::move(deferred_.front());
            deferred_.pop_front();
            f();
        }
        drainQuiet();
        return;
    }
    // Any timer other than Wake is treated as the start command's time-out, armed for 5000 ms in
    // callExport and stopped in takeUnitImage.
    enter([this] {
        if (ending_) return;
        // The start command never finished.
        screen_.message({tr(id_.startTimeoutText), tr("Warning"), Icon::Error, Buttons::Ok, true});
        endProgram();
    });
}

void ProgramEngine::finishCommand()
{
    // completionWaitMs (100 by default) passes before the bar resets and linkIdle_ comes back;
    // records arriving meanwhile run afterwards.
    sleep(opt_.completionWaitMs, [this] {
        screen_.setProgress(0);
        linkIdle_ = true;
        becameIdle();
        pushActions();
    });
}

void ProgramEngine::afterFailure()
{
    // Unlike a completion there is no wait: the pending command is dropped, deviceReady_ is
    // recomputed, and the menus reopen at once.
    if (ending_) return;
    screen_.setProgress(0);
    pendingCommand_ = 0;
    recomputeDeviceReady();
    linkIdle_ = true;
    enableMenuBar();
    showNextStep();
}

// ---- the log pane, the menus ---------------------------------------------------------------------------
void ProgramEngine::log(const QString& line)
{
    // With the trace off nothing is kept, so logText_ only holds the lines written while the trace
    // was on.
    if (!traceOn_) return;
    // Lines are joined with CRLF, with no separator after the last one.
    if (!logText_.isEmpty()) logText_ += QStringLiteral("\r\n");
    logText_ += line;
    screen_.appendLog(line);
}

void ProgramEngine::clearLog(bool statusToo)
{
    logText_.clear();
    screen_.clearLog();
    if (statusToo) screen_.setStatus(QString());
}

void ProgramEngine::setTrace(bool on)
{
    enter([this, on] {
        traceOn_ = on;
        if (!on) clearLog(false);
    });
}

void ProgramEngine::grayMenuBar()
{
    // All four menu entries go false, and the screen gets the new action state.
    menus_ = {false, false, false, false};
    pushActions();
}

void ProgramEngine::enableMenuBar()
{
    // The third entry, the device menu, opens only when the unit holds a valid setting and hexCrc
    // is nonzero; the other three always open.
    bool device = ctx_ && ctx_->setValid && ctx_->hexCrc;
    menus_ = {true, true, device, true};
    pushActions();
}

void ProgramEngine::recomputeDeviceReady() { deviceReady_ = ctx_ && ctx_->setValid && ctx_->hexCrc; }

bool ProgramEngine::holdsSetting() const { return ctx_ && ctx_->setValid; }

QString ProgramEngine::nextStepText() const
{
    // Without a context the text is empty. Only the first missing step is named, in the order
    // parameter file, setting, image: e.g. prmNameCount 1, setValid true and hexCrc 0 give the
    // image download step.
    if (!ctx_) return {};
    QString text;
    if (!registeredPrm_.isEmpty()) text = tr("The parameter file %1 is registered on the unit.").arg(registeredPrm_);
    QString next;
    if (ctx_->prmNameCount < 1)
        next = tr("Next step: register a parameter file on the unit (%1).")
                   .arg(menutext::path(menutext::File, menutext::PrmDownload));
    else if (!holdsSetting())
        next = tr("Next step: make the setting the unit programs with (%1).")
                   .arg(menutext::path(menutext::Option, menutext::Setup));
    else if (!ctx_->hexCrc)
        next = tr("Next step: download the program image to the unit (%1).")
                   .arg(menutext::path(menutext::File, menutext::HexDownload));
    // A registered name and a step are joined by one space; either of them may be absent.
    if (!next.isEmpty()) text = text.isEmpty() ? next : text + QLatin1Char(' ') + next;
    return text;
}

void ProgramEngine::showNextStep() { screen_.setNextStep(nextStepText()); }

void ProgramEngine::pushActions() { screen_.showActions(actions()); }

void ProgramEngine::message(const QString& text, const QString& caption, Icon icon, bool taskModal)
{
    screen_.message({text, caption, icon, Buttons::Ok, taskModal});
}

void ProgramEngine::endProgram()
{
    // Later calls do nothing; ending_ also makes onProgressMessage drop later records and the
    // time-out handler return early.
    if (ending_) return;
    ending_ = true;
    screen_.setProgress(0);
    pendingCommand_ = 0;
    screen_.endProgram(0);
}

void ProgramEngine::idleError(const ProgressRecord& r)
{
    // The code prints as two hex digits: e.g. code 5 shows as "[Error Code : 05]".
    message(QString::asprintf("%s [Error Code : %02x]", r.text, r.code), Icon::Error);
    endProgram();
}

bool ProgramEngine::confirmExit()
{
    return screen_.message({tr(" May I finish a program? "), id_.caption, Icon::Warning, Buttons::OkCancel, true}) ==
           Answer::Ok;
}

// ---- issuing a command --------------------------------------------------------------------------------
void ProgramEngine::issue(int pending)
{
    const CommandRow* c = byPending(pending);
    // Unknown numbers and rows with pending 0 are ignored.
    if (!c) return;
    // Without a context the row's lines and its message stand in for the command, and nothing is
    // left pending.
    if (!ctx_) {
        if (c->tag) log(QString::fromLatin1(c->tag));
        if (c->noContext) {
            // A message that asks for a parameter file gets noPrmCaption instead of the program's
            // caption.
            bool prm = QByteArray(c->noContext).startsWith("Please Read a PRM File");
            message(tr(c->noContext), prm ? id_.noPrmCaption : id_.caption, Icon::Warning);
        }
        if (c->second) log(QString::fromLatin1(c->second));
        pendingCommand_ = 0;
        return;
    }
    // What was registered is said until the user's next command.
    if (pending != cmd::Start) registeredPrm_.clear();
    onIssue(*c);
    if (c->grays) grayMenuBar();
    // The command only waits here; the idle record that answers the reset below starts it through
    // callExport.
    pendingCommand_ = pending;
    if (c->clears == Clears::Yes) clearLog(true);
    else if (c->clears == Clears::BufferOnly) clearLog(false);
    if (id_.resetLine) log(QString::fromLatin1(id_.resetLine));
    ResetParams params{};
    QMRFlshReset(ctx_, &params, 0);
}

void ProgramEngine::callExport(int pending)
{
    const CommandRow* c = byPending(pending);
    if (!c || !ctx_) return;
    if (c->started) log(QString::fromLatin1(c->started));
    screen_.setProgress(0);
    ctx_->tagA = c->tagA;
    if (c->deviceOperation) ctx_->tagB = c->tagA;
    // Busy rows mark the link and the device as busy and push the action state, so the menus
    // follow the run.
    if (c->busy) {
        deviceReady_ = linkIdle_ = false;
        pushActions();
    }
    commandStartTime_ = clock_.elapsed();
    if (c->tagA != cmd::SetSend) setFromDisk_ = false;  // it belongs to one setting send
    // takeUnitImage stops this timer; if it fires first, timerFired warns the user and ends the
    // program.
    if (c->tagA == cmd::Start) screen_.startTimer(Timer::StartTimeout, 5000);
    prepareCommand(*c);
    // libraryBusy_ stays true until onProgressMessage sees a final record, which keeps quiet()
    // false for whenQuiet.
    libraryBusy_ = true;
    c->call(ctx_);
}

// ---- progress handling ---------------------------------------------------------------------------------
void ProgramEngine::logRecord(const ProgressRecord& r)
{
    if (!traceOn_) return;  // nothing is written: nothing to format
    // While idle the plain text is logged; during a command the elapsed time is appended, e.g. a
    // record 1500 ms after the start reads "text  1500 msec".
    if (linkIdle_) log(QString::fromUtf8(r.text));
    else
        log(QString::fromUtf8(r.text) + QLatin1String("  ") + QString::number(int(clock_.elapsed() - commandStartTime_)) +
            QLatin1String(" msec"));  // "%s  %d msec"
}

void ProgramEngine::showRecord(const ProgressRecord& r)
{
    logRecord(r);
    screen_.setStatus(libraryTitle(r.title));
    screen_.setProgress(r.percent);
}

void ProgramEngine::onProgressMessage()
{
    if (!ctx_) return;
    // A null result means no record is waiting; each notification takes at most one record.
    ProgressRecord* p = QMRFlshGetProg(ctx_);
    if (!p) return;
    const ProgressRecord r = *p;  // the worker may reuse the ring entry
    if (ending_) return;  // the program ends: the record is taken, nothing else
    showRecord(r);
    const RecordKind k = classify(r);
    // A command's final record (or a failure) ends what the library runs.
    if (endsCommandForPrograms(k)) libraryBusy_ = false;
    handleRecord(r, k);
    // The queue is tried after every record, since a final record may just have cleared
    // libraryBusy_.
    drainQuiet();
}

void ProgramEngine::handleRecord(const ProgressRecord& r, RecordKind k)
{
    switch (k) {
    case RecordKind::OperationStarted: {
        // A device operation's first record asks for its progress.
        const CommandRow* c = byTag(r.tagA);
        if (c && c->deviceOperation) {
            beforeProgressPoll();
            ctx_->tagA = cmd::Progress;
            ++progressRequests_;
            QMRProgress(ctx_, 0);
        }
        return;
    }
    case RecordKind::Step:
    case RecordKind::UnitsProgress:
    case RecordKind::StepFailed: return;  // only finished records are acted on (a record below 100 % with
                                          // a code is waited past: the start command's time-out ends it)
    case RecordKind::Failed:
    case RecordKind::NotStarted: failure(r); return;
    case RecordKind::BarOnly: screen_.setProgress(100); return;
    case RecordKind::Done:
    case RecordKind::Aborted: completion(r); return;
    case RecordKind::IdleError: idleError(r); return;
    case RecordKind::Idle:
        // The idle record answers issue's reset: a pending command starts now, and the clock
        // restarts so later records are timed from here.
        if (pendingCommand_) {
            beforePendingCommand();
            callExport(pendingCommand_);
        }
        pendingCommand_ = 0;
        screen_.setProgress(0);
        commandStartTime_ = clock_.elapsed();
        return;
    }
}

// ---- the completions both programs have ----------------------------------------------------------------
void ProgramEngine::completion(const ProgressRecord& r)
{
    // Follow-up commands issued here only reset the link and wait for its idle record, so they
    // start after this function has returned.
    const int command = r.tagA;
    if (command == cmd::Start || command == cmd::HexInfo) {
        takeUnitImage(command);
        // In a two-stage firmware update, this start resumes the update with the chosen file
        // instead of showing the image.
        if (firmwareUpdatePending_) {
            // The intermediate firmware is in: the chosen one goes now.
            firmwareUpdatePending_ = false;
            firmwareResume_ = true;
            unitFirmwareUpdate();
        } else {
            if (setupAfterStart_) {
                setupAfterStart_ = false;
                deviceSetup();
            }
            unitImageShown(command);
            showNextStep();
        }
    }
    // The registered name is read from the sent record, 30 bytes at offset 16 of its image.
    if (command == cmd::PrmSend && prmBuffer_) registeredPrm_ = fieldText(prmBuffer_->prmImage + 16, 30);
    // A parameter send, a setting send and a setting delete are each followed by the start
    // command.
    if (oneOf(command, {cmd::PrmSend, cmd::SetSend, id_.setDeleteCommand})) issue(cmd::Start);
    if (command == cmd::HexDownload) issue(cmd::HexInfo);
    if (command == cmd::PrmSetList) {
        ctx_->tagA = 0;
        deviceSetup();
    }
    if (command == cmd::UnitChecksum) unitChecksumDone();
    commandCompleted(r);
    const CommandRow* c = byTag(command);
    // Only rows with reenables bring the menus back; the others leave them as they are.
    if (c && c->reenables) {
        recomputeDeviceReady();
        enableMenuBar();
        if (command == cmd::SetUpload) writeUploadedSetting();
        if (command == cmd::HexUpload) uploadDone();
        if (command == id_.readCommand) readCompleted();
        if (command == cmd::Firmware) {
            firmwareUpdated();
            // The box comes after the last stage of an update (or after each).
            firmwareDone(id_.firmwareBoxEveryStage || !firmwareUpdatePending_);
            // Firmware completions return here: firmwareDone runs its own wait and start command
            // instead of finishCommand.
            return;
        }
    }
    finishCommand();
}

void ProgramEngine::takeUnitImage(int command)
{
    screen_.stopTimer(Timer::StartTimeout);
    if (command == cmd::Start) {
        // After the start command the CRC and timestamp come from the unit's information; after
        // the image information the unit image's CRC is taken.
        ctx_->hexCrc = qmr_info_hex_crc(ctx_);
        qmr_info_timestamp(ctx_, ctx_->hexTimestamp);
    } else {
        ctx_->hexCrc = ctx_->unitImageCrc;
    }
    // The name is zeroed first so that a shorter system text leaves no bytes of the previous one;
    // strnlen caps the copy at QMR_SYSTEM_TEXT_MAX.
    std::memset(ctx_->hexFileName, 0, sizeof ctx_->hexFileName);
    std::memcpy(ctx_->hexFileName, ctx_->systemText, strnlen(ctx_->systemText, QMR_SYSTEM_TEXT_MAX));
}

void ProgramEngine::unitChecksumDone()
{
    // Four uppercase hex digits: e.g. 0x1a2b shows as "1A2B".
    unitChecksumText_ = QString::asprintf("%04X", ctx_->imageChecksum);
    bool trace = traceOn_;
    // checksumAlwaysLogged forces this one line into the log even with the trace off; the earlier
    // trace setting is restored right after.
    if (id_.checksumAlwaysLogged) traceOn_ = true;
    log(QStringLiteral("CheckSum> ") + unitChecksumText_);
    traceOn_ = trace;
    // The display waits for the image upload issued next, and checksumDisplayPending_ marks that
    // wait.
    checksumDisplayPending_ = true;
    issue(cmd::HexUpload);
}

}  // namespace qmr::app
