// One invocation of qmr: its global options, its output, the unit (opened and
// started on first use), the production records, and how a library outcome
// becomes the failure that ends the command.  Ctrl-C is handled here too:
// the first lets the running operation end and stops at the next safe
// point, the second asks the library to abort, a third ends the program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/production.h"
#include "cli/report.h"
#include "cli/unit.h"
#include "core/setrecord.h"

namespace qmr::cli {

// The options every command takes.
// The library's own waits between two records besides the unit's read
// time-out (the poll's pause, a purge of what the unit still sends).
constexpr int kLibraryWaitsMs = 2000;

struct Global {
    bool json = false, quiet = false, verbose = false;
    std::string link, lang = "en";
    std::string unit;         // --unit, or QMR_UNIT: the serial number of the unit to use
    std::string timeoutText;  // --timeout as typed
    int timeoutMs = 0;        // the unit's read time-out (set from --timeout or QMR_READ_TIMEOUT_MS)
    RecordsPlace records;
    std::string programFolder;  // where qmr lies (the intermediate firmware is beside it)
};

// Ctrl-C: counted by the signal handler, read everywhere else.
void installInterruptHandler();
void removeInterruptHandler();
bool interruptAsked();  // at least one Ctrl-C
bool abortAsked();      // a second one
// The failure of a command stopped by Ctrl-C before what it names started.
Failure interrupted(const std::string& what);

// The points of a serial-number cycle the tests stop a qmr at.
void cyclePoint(const char* point);

// A text field of the library (a fixed array, maybe without its terminating zero).
std::string fixedText(const char* s, size_t max);
// A text field of the unit's lists, blanks around it taken off.
std::string fieldText(const uint8_t* p, size_t max);
// 8 upper-case hexadecimal digits.
std::string hex32(uint32_t v);
// The unit's firmware version word as people read it ("2.05"), and the gang
// box's own ("1.05": its minor byte is written in hexadecimal digits).
std::string unitFirmwareText(uint16_t v);
std::string gangFirmwareText(uint16_t v);
// The firmware of the unit (the gang box's own on the gang box) after the start command.
std::string firmwareText(FlshContext* c);

class Session {
public:
    Session(Global& g, Reporter& out) : g_(g), out_(out) {}
    ~Session();

    // The unit, its context opened and the start command run.
    Unit& unit();
    FlshContext* ctx() { return unit().ctx(); }
    void setCommand(const std::string& c) { command_ = c; }
    const std::string& command() const { return command_; }

    // A library command run to its final record; a failure is thrown as the
    // command's exit.  A Ctrl-C stops the command before it (unless the
    // command committed itself to run to its end).
    Outcome run(const char* step, int tagA, int (*call)(FlshContext*, int), bool deviceOperation = false);
    // The same, run to its final record whatever that says (a device
    // operation's caller reads each socket's result); a Ctrl-C stops it
    // before it starts all the same.
    Outcome attempt(const char* step, int tagA, int (*call)(FlshContext*, int), bool deviceOperation);
    // Throws the interrupted failure when a Ctrl-C came and the command has
    // not committed itself.
    void stopIfInterrupted(const std::string& what);
    // The bytes the next command moves (its bar's rate and time left).
    void nextMoves(uint64_t bytes) { phaseBytes_ = bytes; }

    // While one lives, the command runs its library commands to the end even
    // after a Ctrl-C (a change to the unit that must not be cut in two).
    class Committed {
    public:
        explicit Committed(Session& s) : s_(s), was_(s.committed_) { s_.committed_ = true; }
        ~Committed() { s_.committed_ = was_; }
        Committed(const Committed&) = delete;
        Committed& operator=(const Committed&) = delete;

    private:
        Session& s_;
        bool was_;
    };

    // The failure that ends a command whose library outcome is o.
    Failure failureOf(const std::string& what, const Outcome& o) const;

    Reporter& out() { return out_; }
    Global& g() { return g_; }
    bool english() const { return g_.lang != "ja"; }
    const app::SetRecord& record() { return *reinterpret_cast<const app::SetRecord*>(ctx()->settingsRecord); }

    // The production records when --records names them, else null.  A
    // command that records opens them before it reaches the unit, so that
    // records it could not write stop it first.
    records::Ledger* ledger();
    // This station and its unit, as the records name them.
    records::Station who();
    // The next record marks the point where the devices are being programmed.
    void armProgrammingPoint() { programmingPoint_ = true; }

private:
    Global& g_;
    Reporter& out_;
    std::unique_ptr<Unit> unit_;
    std::unique_ptr<records::Ledger> ledger_;
    std::string command_;
    bool programmingPoint_ = false;
    bool committed_ = false;
    uint64_t phaseBytes_ = 0;  // what the next command moves, when known
};

// The unit holds a default setting and an image: device operations can run.
void requireReady(Session& s);
// Unit position i (0..7) of the gang box holds a unit (the single unit: always).
bool present(FlshContext* c, int i);

}  // namespace qmr::cli
