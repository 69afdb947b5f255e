// The unit as the command line drives it: one library context, each command
// run to its final record (the link reset first, device operations polled),
// every record handed to the caller on the way.  Blocking; no toolkit.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "core/progress.h"
#include "qmr.h"

namespace qmr::cli {

#ifdef QMR_GANG
constexpr bool kGang = true;
constexpr int kSockets = QMR_UNITS;  // the gang box's unit positions
#else
constexpr bool kGang = false;
constexpr int kSockets = 1;
#endif

// How a command ended.
struct Outcome {
    bool sent = false;      // the command was handed to the library (the reset found the unit)
    bool ok = false;        // its final record said it finished well
    bool timedOut = false;  // no record came within the time-out
    bool aborted = false;   // it was ended on an abort request
    bool notStarted = false;  // the worker could not start it (nothing went to the unit)
    int code = 0;           // the failure record's code
    ProgressRecord last{};  // the final record
};

class Unit {
public:
    struct Options {
        bool english = true;
        // The longest the library may stay silent between two records: the
        // unit's read time-out plus the library's own short waits.
        int recordTimeoutMs = 7000;
        std::function<void(const ProgressRecord&)> onRecord;
        // Asked while a command runs: true asks the library to abort it (once).
        std::function<bool()> abortWanted;
    };
    explicit Unit(Options options);
    // Tells the unit the program closes (not after a broken link), then closes the context.
    ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    // Opens the context; false when the library cannot.
    bool open();
    FlshContext* ctx() const { return ctx_; }

    // Resets the link, then runs the export with tagA (and tagB for device
    // operations, whose progress is then polled) to its final record.
    // before runs between the reset and the export (a silent request).  The
    // result slots are cleared before a device operation, so that what they
    // hold afterwards is this operation's, by the unit's word.
    Outcome run(int tagA, int (*call)(FlshContext*, int), bool deviceOperation,
                const std::function<void(FlshContext*)>& before = {});
    // The start command: the unit's information, lists, default setting and
    // image; the unit's USB serial number is read before it.
    Outcome start();

    // Loads an image or firmware file with the library's loader (no window:
    // it waits for the load to end, or until cancel says stop, which ends the
    // load at once and gives null with cancelled set).  Null with why when it
    // cannot.
    static HexContext* load(const std::string& path, uint32_t firmwareCheck, int& result,
                            const std::function<bool()>& cancel, bool& cancelled);

    // A link broke: no quit message is sent at the end.
    void linkBroken() { broken_ = true; }

private:
    static void onPost(QmrWindow* self, uint32_t, uintptr_t, intptr_t);
    bool next(ProgressRecord& out);  // waits for the next record
    struct Window {
        QmrWindow base;
        Unit* self;
    };
    Options opt_;
    Window window_{};
    FlshContext* ctx_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    int pending_ = 0;
    bool broken_ = false;
    bool abortSent_ = false;
};

using app::isLinkCode;

}  // namespace qmr::cli
