/*
 * Holds one invocation's state around the lazily opened unit and turns library outcomes into the
 * failures that end a command. Ctrl-C is counted by a signal handler in an atomic that
 * interruptAsked and abortAsked read. Session::unit passes abortAsked to the Unit, so a second
 * Ctrl-C becomes a library abort. stopIfInterrupted checks the count before each command unless a
 * Committed scope is alive. Session::run and attempt open the unit on first use, announce the
 * step's phase, then run the library export; run throws failureOf's result when the outcome is not
 * ok.
 */
#include "cli/session.h"

#include <signal.h>

#include <atomic>
#include <cstring>

#include "cli/hints.h"
#include "cli/doctor.h"
#include "cli/cli.h"
#include "cli/steps.h"
#include "cli/units.h"

namespace qmr::cli {

namespace {

// The Ctrl-C count since installInterruptHandler; atomic because the signal handler increments it
// while the rest of the program only loads it.
std::atomic<int> g_interrupts{0};
// The SIGINT disposition in force before the install, put back by removeInterruptHandler.
struct sigaction g_before {};

void onInterrupt(int)
{
    // The first Ctrl-C lets the running operation end, the second asks the
    // library to abort it; a third one ends the program at once.
    if (g_interrupts.fetch_add(1) >= 2) {
        // fetch_add returns the earlier count, so this runs on the third Ctrl-C (earlier count 2);
        // the default disposition is restored first so the raised signal ends the program instead
        // of reentering this handler.
        signal(SIGINT, SIG_DFL);
        raise(SIGINT);
    }
}

// Null unless setCycleHook set one, so cyclePoint does nothing in a normal run.
void (*g_cycleHook)(const char* point) = nullptr;


}  // namespace

void setCycleHook(void (*hook)(const char* point)) { g_cycleHook = hook; }

void cyclePoint(const char* point)
{
    if (g_cycleHook) g_cycleHook(point);
}

void installInterruptHandler()
{
    // Counts from zero again, so a Ctrl-C from before the install is not taken as a request.
    g_interrupts = 0;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigaction(SIGINT, &sa, &g_before);
}

void removeInterruptHandler() { sigaction(SIGINT, &g_before, nullptr); }

bool interruptAsked() { return g_interrupts.load() > 0; }
bool abortAsked() { return g_interrupts.load() > 1; }

Failure interrupted(const std::string& what)
{
    return {kExitInterrupted, "interrupted (Ctrl-C) before " + what + " started: it was not done",
            "Nothing of it reached the unit; run the command again to do it."};
}

// strnlen stops at max, so a field that fills its array with no terminating zero gives exactly max
// characters and is never read past.
std::string fixedText(const char* s, size_t max) { return std::string(s, strnlen(s, max)); }

std::string fieldText(const uint8_t* p, size_t max)
{
    // Only spaces are taken off, from both ends: "  QM01 " gives "QM01".
    std::string s = fixedText(reinterpret_cast<const char*>(p), max);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

std::string hex32(uint32_t v)
{
    char b[16];
    // 0x1A2B gives "00001A2B"; 16 bytes hold the 8 digits and the zero.
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

std::string unitFirmwareText(uint16_t v)
{
    char b[16];
    // High byte in hexadecimal, low byte as two decimal digits: 0x0205 gives "2.05", 0x020A gives
    // "2.10".
    std::snprintf(b, sizeof b, "%x.%02d", v >> 8, v & 0xFF);
    return b;
}

std::string gangFirmwareText(uint16_t v)
{
    char b[16];
    // High byte in decimal, low byte as two lower-case hexadecimal digits: 0x0105 gives "1.05",
    // 0x010A gives "1.0a".
    std::snprintf(b, sizeof b, "%d.%02x", v >> 8, v & 0xFF);
    return b;
}

std::string firmwareText(FlshContext* c)
{
#ifdef QMR_GANG
    return gangFirmwareText(qmr_info_gang_version(c));
#else
    return unitFirmwareText(qmr_info_version(c, 0));
#endif
}

Session::~Session() = default;

Unit& Session::unit()
{
    if (unit_) return *unit_;
    // Only the first call reaches here; a Ctrl-C before it stops the command without touching the
    // unit.
    stopIfInterrupted("the unit was reached");
    Unit::Options o;
    o.english = english();
    // The silence Unit::next allows between two records: with timeoutMs 5000 it waits up to 7000
    // ms.
    o.recordTimeoutMs = g_.timeoutMs + kLibraryWaitsMs;
    // A second Ctrl-C makes Unit::next send the library's abort, once per run.
    o.abortWanted = abortAsked;
    o.onRecord = [this](const ProgressRecord& r) {
        // The first record of a running operation (not the reset's idle one).
        const app::RecordKind k = app::classify(r);
        // Armed by armProgrammingPoint, the point fires once, at the first OperationStarted or
        // UnitsProgress record, and disarms itself before the record is reported.
        if (programmingPoint_ && (k == app::RecordKind::OperationStarted || k == app::RecordKind::UnitsProgress)) {
            programmingPoint_ = false;
            cyclePoint("programming");
        }
        out_.record(command_, r);
    };
    // The --unit choice is checked against the attached units before any context is opened.
    checkUnitChoice(g_.unit);
    unit_ = std::make_unique<Unit>(o);
    if (!unit_->open())
        throw Failure{kExitNoUnit, "the device-control library could not open a context",
                      "It needs memory and a thread; see the messages above."};
    std::string was = command_;
    // The start's records are reported under "start"; the command name is put back before any
    // failure is thrown.
    command_ = "start";
    out_.beginPhase(startSentence(english()), 0, true);
    Outcome s = unit_->start();
    command_ = was;
    if (!s.ok) throw failureOf("the start command", s);
    // The image the unit holds is the one the commands work with.
    unit_->ctx()->hexCrc = qmr_info_hex_crc(unit_->ctx());
    return *unit_;
}

void Session::stopIfInterrupted(const std::string& what)
{
    // Inside a Committed scope a Ctrl-C is ignored here, so a change to the unit is not cut in
    // two.
    if (interruptAsked() && !committed_) throw interrupted(what);
}

Outcome Session::run(const char* step, int tagA, int (*call)(FlshContext*, int), bool deviceOperation)
{
    Outcome o = attempt(step, tagA, call, deviceOperation);
    if (!o.ok) throw failureOf(step, o);
    return o;
}

Outcome Session::attempt(const char* step, int tagA, int (*call)(FlshContext*, int), bool deviceOperation)
{
    // Opens and starts the unit on the first call; unit() runs its own interrupt check then.
    Unit& u = unit();
    stopIfInterrupted(step);
    // The byte count set by nextMoves feeds only this phase's bar, then is cleared so the next
    // command does not inherit it.
    out_.beginPhase(stepSentence(tagA, step, english()), phaseBytes_);
    phaseBytes_ = 0;
    return u.run(tagA, call, deviceOperation);
}

Failure Session::failureOf(const std::string& what, const Outcome& o) const
{
    const std::string t = fixedText(o.last.text, sizeof o.last.text);
    // Checked in order: abort, time-out, no unit, broken link, range, and otherwise the unit's
    // refusal with a hint chosen by its code.
    if (o.aborted)
        return {kExitInterrupted, what + " was aborted (a second Ctrl-C) before the unit reported its end",
                "The unit may go on with it by itself: give it time before the next command."};
    if (o.timedOut)
        return {kExitNoUnit,
                what + ": the library reported nothing for " + std::to_string(g_.timeoutMs + kLibraryWaitsMs) + " ms",
                "Check the unit's power and cable; --timeout MS lets the unit take longer."};
    if (o.code == QMR_E_NOTFOUND) {
        // whyNoUnit gets "auto" when no --link was given; its diagnosis, when it has one, replaces
        // the generic message.
        if (auto why = whyNoUnit(g_.link.empty() ? "auto" : g_.link))
            return {kExitNoUnit, why->what, why->fix, o.code};
        return {kExitNoUnit, "no unit found: " + t,
                "Check the USB cable and the unit's power; `qmr doctor` says why a unit is not found; "
                "`qmr --link sim` runs on the simulated unit.",
                o.code};
    }
    if (isLinkCode(o.code))
        return {kExitNoUnit, "the link to the unit broke during " + what + ": " + t + " (code " + std::to_string(o.code) + ")",
                "Check the cable and the unit's power, then run the command again.", o.code};
    if (o.code == QMR_E_RANGE)
        return {kExitInput, what + ": " + t, "The file is larger than the unit's buffer: check that it is the file meant.", o.code};
    return {kExitUnitStatus, "the unit refused " + what + ": " + t + " (status " + std::to_string(o.code) + ")",
            refusalHint(o.code), o.code};
}

records::Ledger* Session::ledger()
{
    // Opened on the first call and kept; when no records place is given the result stays null.
    if (!ledger_ && !g_.records.where.empty()) ledger_ = openRecords(g_.records, false);
    return ledger_.get();
}

records::Station Session::who()
{
    // ctx() opens and starts the unit if that has not happened yet, so the station is named by the
    // unit's USB serial number.
    return g_.records.who(fixedText(reinterpret_cast<const char*>(ctx()->usbSerial), sizeof ctx()->usbSerial));
}

// A version word of 0xFFFF marks a position without a unit.
bool present(FlshContext* c, int i) { return qmr_info_version(c, i) != 0xFFFF; }

void requireReady(Session& s)
{
    FlshContext* c = s.ctx();
    // Both the setting and its setup information must be valid; after that, a zero hexCrc, read
    // from the unit after the start command, means no image.
    if (!c->setValid || !c->setupInfoValid)
        throw Failure{kExitUnitStatus, "the unit holds no default setting file",
                      "Register a parameter file (qmr prm send) and a setting (qmr set send FILE --slot N), or make one with the Setup dialog."};
    if (!c->hexCrc)
        throw Failure{kExitUnitStatus, "the unit holds no image", "Download one: qmr image download FILE.hex"};
}

}  // namespace qmr::cli
