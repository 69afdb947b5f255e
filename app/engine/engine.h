// The engine under a program's main view, without widgets and without
// anything of one program.  It owns the library context and the blocks the
// program lends it and the scheme every command follows: the two-phase
// dispatch (the link is reset, the command starts on the reset's idle
// record), the progress of device operations, the waits that hold back what
// arrives meanwhile, and the completions both programs share (the start and
// the image information show the unit's image, a sent parameter or setting
// file is followed by the start, a download by the image information, ...).
// Its flows of files are engine_files.cpp (parameter and setting files, the
// unit's lists, Device Setup) and engine_images.cpp (images, S-records, the
// checksum display, firmware).
//
// A program gives it its command table and identity and adds its own rules
// through the hooks below: how a record shows, its own completions, its
// failure table, its form and its menus.  It reaches the engine only through
// the protected functions; the engine's state is its own.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/inputfile.h"
#include "core/progress.h"
#include "engine/commands.h"
#include "engine/notify.h"
#include "engine/screen.h"
#include "engine/settinglist.h"
#include "qmr.h"

namespace qmr::app {

class SetupDialogLogic;

// Who the program is: its name in the frame's title and its boxes, its
// numbers for what both programs do each their own way, and how the flows
// they share differ between them.
struct ProgramIdentity {
    QString caption;                     // "Quillmarker": the frame's title, the boxes' caption
    QString noPrmCaption;                // the boxes that ask for a parameter file when there is no library
    QString loaderErrorCaption;          // the caption of the image loader's error box
    const char* loaderMarkerText = "";   // the loader's text for an image without the firmware marker
    const char* startTimeoutText = "";   // the start command did not finish (marked in the "ProgramEngine" context)
    const char* resetLine = nullptr;     // logged when a command resets the link
    int setDeleteCommand = 0;            // the number the setting delete is issued with
    int readCommand = 0;                 // the read-out's
    int unitFirmwareCommand = cmd::Firmware;  // the units' firmware update's
    int gangFirmwareCommand = 0;         // the gang box's own firmware update's (0: none)
    // The image download refuses images above this size (0: only the 8 MB
    // the loader takes).
    uint32_t imageLimit = 0;
    bool gangBox = false;                // the gang box's Setup dialog and firmware rule
    ListColumns listColumns;
    bool setupLogLine = true;            // Device Setup logs its command line
    bool checksumAlwaysLogged = false;   // the unit checksum's line is logged with the trace off too
    bool firmwareClearsLog = false;      // a unit firmware update clears the log first
    bool firmwareBoxEveryStage = false;  // the "completed" box after each stage of an update, not the last only
};

struct EngineOptions {
    bool english = true;
    QString programFolder;     // where the intermediate firmware lies
    int startupWaitMs = 500;   // before the first start command
    int completionWaitMs = 100;
    int firmwareWaitMs = 3000;
    // Opens the library context (tests stand in a failing one).
    std::function<FlshContext*(QmrWindow*, uint32_t)> open = [](QmrWindow* w, uint32_t m) {
        return QMRFlshOpen(w, m, nullptr);
    };
};

class ProgramEngine : public QObject {
    Q_DECLARE_TR_FUNCTIONS(ProgramEngine)
public:
    ProgramEngine(Screen& screen, ProgramIdentity identity, std::vector<CommandRow> commands, EngineOptions options);
    // The shutdown: the quit message (not after a broken link), the
    // parameter record, the loader and the context, in that order.
    ~ProgramEngine() override;

    // The trace box ("ﾄﾚｰｽ表示").
    void setTrace(bool on);
    void timerFired(Timer t);
    // Closing the frame: true when the user confirms.
    bool confirmExit();

    // ---- state, for the window and for tests
    FlshContext* context() const { return ctx_; }
    virtual ActionState actions() const = 0;
    const QString& logText() const { return logText_; }
    bool linkIdle() const { return linkIdle_; }
    // No command runs (in the program or in the library), none waits to
    // start and the program does not wait.
    bool idle() const
    {
        return linkIdle_ && !asleep_ && pendingCommand_ == 0 && deferred_.empty() && !libraryBusy_ && quietQueue_.empty();
    }
    bool deviceReady() const { return deviceReady_; }
    bool traceOn() const { return traceOn_; }
    bool ending() const { return ending_; }
    bool usbError() const { return usbError_; }
    // How often the program asked for the next progress report.
    int progressRequests() const { return progressRequests_; }
    const ProgramIdentity& identity() const { return id_; }
    // What the unit holds, as its lists tell.
    QList<SlotRow> unitSettingSlots() const { return slotRows(); }
    QList<PrmListEntry> unitParameterFiles() const { return prmList(); }

    // ---- the library's announcements
    void onProgressMessage();
    void onLoaderMessage();

protected:
    // ---- what a program reaches
    FlshContext* ctx() const { return ctx_; }
    Screen& screen() const { return screen_; }
    const EngineOptions& options() const { return opt_; }
    const std::array<bool, 4>& menus() const { return menus_; }
    void setDeviceReady(bool on) { deviceReady_ = on; }
    void setLinkIdle(bool on) { linkIdle_ = on; }
    // The link broke: no quit message goes out at the end.
    void linkBroke() { usbError_ = true; }
    // The setting being sent comes from a file on disk (not from Device Setup).
    bool settingFromDisk() const { return setFromDisk_; }
    // The program waits for nothing and the library runs no command.
    bool quiet() const { return !asleep_ && pendingCommand_ == 0 && !libraryBusy_; }

    // Start-up: opens the context (after openingLine, when given) and lends
    // it the 8 MB upload and 4 MB read blocks.
    void openContext(const char* openingLine);
    const CommandRow* byTag(int tagA) const;

    // ---- dispatch and waits
    void issue(int pending);
    // Runs f now, or after the wait when the program waits.
    void enter(std::function<void()> f);
    // Runs f once the program is quiet: it does not wait, no command waits to
    // start and the library runs none (a command the user starts while one
    // that keeps the menus open still runs would lose its reset).
    void whenQuiet(std::function<void()> f);
    // The window thread's sleeps, kept as waits that let the event loop run:
    // what arrives meanwhile is handled afterwards, in order.
    void sleep(int ms, std::function<void()> then);
    // After a completion: the wait, then the bar back to 0 and idle.
    void finishCommand();
    // After a failure record: the bar, the pending command, deviceReady,
    // idle and the menu bar.
    void afterFailure();

    // ---- the log pane, the status line, the menus, the boxes
    void log(const QString& line);
    // A record's text as its log line (with the command's time while one runs).
    void logRecord(const ProgressRecord& r);
    virtual void clearLog(bool statusToo);
    void grayMenuBar();
    void enableMenuBar();
    void pushActions();
    void message(const QString& text, const QString& caption, Icon icon, bool taskModal = false);
    void message(const QString& text, Icon icon, bool taskModal = false) { message(text, id_.caption, icon, taskModal); }
    void endProgram();

    // ---- the shared dialogs and flows (engine_files.cpp, engine_images.cpp)
    void parameterSend();
    void settingDownload();
    void settingUpload();
    void settingDelete();
    void loadImage();
    // The save dialog of the S-record files; an empty path when cancelled,
    // after logging cancelLine.
    QString chooseSRecordFile(const char* cancelLine);
    void chooseUploadFile();
    // The unit firmware: the chosen file (or the intermediate one, or the
    // chosen one again), loaded with the unit firmware check.
    void unitFirmwareUpdate();
    // Loads a firmware file with this check (the gang box's own: QMR_FW_CHECK_GANG).
    bool loadFirmwareFile(const QString& path, uint32_t check);
    // The read-out in the read block as S-records into path.
    void writeReadOut(const QString& path);
    // The dialog that takes the announcements while it is open (QM's
    // serial-number EPV): its notify window, and where its records go (null: back to the engine).
    QmrWindow* dialogWindow() { return dialogPort_.window(); }
    void takeDialogRecords(std::function<void()> records) { dialogRecords_ = std::move(records); }

    // ---- what a program adds
    // How a record shows: the log line, the status line and the bar.
    virtual void showRecord(const ProgressRecord& r);
    // A device operation's first unfinished record, just before the poll.
    virtual void beforeProgressPoll() {}
    // The reset's idle record, just before the pending command starts.
    virtual void beforePendingCommand() {}
    // Just before a command's export is called (its number is in tagA).
    virtual void prepareCommand(const CommandRow&) {}
    // A command is issued (after the log and the menus).
    virtual void onIssue(const CommandRow&) {}
    // The program is idle again after a completion.
    virtual void becameIdle() {}
    // The start command or the image information completed and the HEX
    // group shows the unit's image: the program's form and its checks.
    virtual void unitImageShown(int command) = 0;
    // A command completed: what the program does of its own (results of its
    // device operations, its own commands), before the menus come back.
    virtual void commandCompleted(const ProgressRecord&) {}
    // The read-out completed (the menus are back): the program writes its file.
    virtual void readCompleted() {}
    // A firmware update completed, before its wait.
    virtual void firmwareUpdated() {}
    virtual void failure(const ProgressRecord& r) = 0;
    virtual void recomputeDeviceReady();
    // The unit holds the setting it programs with (QM: a default setting
    // file; the gang box: its setup information).
    virtual bool holdsSetting() const;
    // The step that comes next on a unit that lacks a parameter file, a
    // setting or an image (after a parameter file's registration, that it
    // is registered); empty on a unit ready to program.
    QString nextStepText() const;
    void showNextStep();
    // Device Setup opens and closes its dialog.
    virtual void setupOpening() {}
    virtual void setupClosed() {}

private:
    const CommandRow* byPending(int pending) const;
    void callExport(int pending);
    void drainQuiet();
    void handleRecord(const ProgressRecord& r, RecordKind k);
    // The box an idle record with an error code shows before the program ends.
    void idleError(const ProgressRecord& r);

    // ---- the completions both programs have (engine.cpp)
    void completion(const ProgressRecord& r);
    // The start command or the image information: the HEX group shows the unit's image.
    void takeUnitImage(int command);
    // The unit checksum: "CheckSum> XXXX", then the image upload for the display.
    void unitChecksumDone();
    // A firmware update has completed: the wait, the box (when asked), then
    // the start command; then the program is idle.
    void firmwareDone(bool showBox);

    // ---- flows (engine_files.cpp, engine_images.cpp)
    void deviceSetup();
    // The unit's setting list in this mode: the chosen slot, -1 when cancelled.
    int chooseSlot(ListMode mode, QString* path = nullptr);
    void writeUploadedSetting();
    void uploadDone();
    void showChecksumDisplay();
    bool openLoader(const QString& path, uint32_t firmwareCheck);
    void firmwareLoaded(uint32_t kind, const HexContext& hex);
    // Takes the loaded firmware into the context; false (after the log line) when it cannot.
    bool takeFirmware(const HexContext& hex);
    void writeSRecords(const QString& path, const uint8_t* buffer, size_t size, uint32_t start, uint32_t end);
    // A file the user asked for, written whole or not at all; a failure is
    // told in a box (failure: "... %s: %s", the path and the reason) and in the log.
    bool writeUserFile(const QString& path, const void* data, size_t n, const QString& failure, const char* kind);
    QList<SlotRow> slotRows() const;
    QList<PrmListEntry> prmList() const;
    int defaultSlot() const;

    Screen& screen_;
    ProgramIdentity id_;
    std::vector<CommandRow> commands_;
    EngineOptions opt_;
    FlshContext* ctx_ = nullptr;
    NotifyPort mainPort_, setupPort_, dialogPort_, loaderPort_;
    SetupDialogLogic* activeSetup_ = nullptr;
    // The dialog that holds the announcements on dialogPort_, when one does.
    std::function<void()> dialogRecords_;

    // the view's state
    int pendingCommand_ = 0;
    bool linkIdle_ = false, deviceReady_ = false, traceOn_ = false;
    std::array<bool, 4> menus_{{true, true, true, true}};
    QString logText_;
    QElapsedTimer clock_;
    qint64 commandStartTime_ = 0;
    bool checksumDisplayPending_ = false;
    bool imageLoadPending_ = false;
    uint32_t firmwareLoadKind_ = 0;  // the check of the firmware being loaded, 0 none
    bool firmwareUpdatePending_ = false, firmwareResume_ = false;
    QString firmwareChosenFile_;
    bool setupAfterStart_ = false;
    bool setFromDisk_ = false;  // the setting send comes from a disk file
    bool prmJustSent_ = false;
    QString registeredPrm_;  // the parameter file just registered, until the next command
    bool ending_ = false, usbError_ = false;
    QString uploadPath_, setUploadPath_, imageName_;
    QString unitChecksumText_;

    // blocks the program lends the library
    std::vector<uint8_t> uploadBlock_, readBlock_, imageCopy_, firmwareCopy_;
    PrmRecord* prmBuffer_ = nullptr;
    HexContext* hex_ = nullptr;
    std::unique_ptr<LoaderPath> loaderPath_;  // the name the loader has the file by

    int progressRequests_ = 0;
    bool asleep_ = false;
    bool libraryBusy_ = false;  // from a command's export to its final record
    std::function<void()> wake_;
    std::deque<std::function<void()>> deferred_;
    std::deque<std::function<void()>> quietQueue_;
};

}  // namespace qmr::app
