// qmr --gang run --on-button: the production loop on the gang box's start
// button.
#include <chrono>
#include <memory>
#include <thread>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/device.h"
#include "cli/serial.h"
#include "core/images.h"

namespace qmr::cli {

#ifdef QMR_GANG
namespace {

// The loop's settings, already range-checked when the command was parsed.
struct Loop {
    uint64_t cycles = 0;  // 0: until Ctrl-C
    // Matches the option's default text "850".
    int pollMs = 850;
    bool serial = false;
    SerialTerms terms;    // the typed numbers (serial without a series)
    std::string series;
};

int runOnButton(Session& s, Loop loop)
{
    // Called first, so a failure to open the records ends the command before the first poll.
    s.ledger();
    requireReady(s);
    FlshContext* c = s.ctx();
    uint64_t done = 0;
    int failedCycles = 0;
    s.out().step(">> waiting for the start button (Ctrl-C ends after the running cycle)");
    // Stops on Ctrl-C or after the set number of cycles; a cycle that has begun always runs to its
    // end.
    while (!interruptAsked() && (loop.cycles == 0 || done < loop.cycles)) {
        // Quietly ask the box for its button; a query is let end.
        Outcome b;
        {
            Session::Committed query(s);
            s.out().quietRecords(true);  // the polls say nothing
            // attempt hands back the outcome instead of throwing; a failed query still ends the
            // whole loop.
            b = s.attempt("the start-button query", tag::ButtonInfo, QMRFlshSBtnInfo, false);
            s.out().quietRecords(false);
        }
        if (!b.ok) throw s.failureOf("the start-button query", b);
        // No press yet: the wait is cut into 10 ms sleeps so Ctrl-C is seen quickly; 850 ms is 85
        // sleeps.
        if (!c->startButtons) {
            for (int waited = 0; waited < loop.pollMs && !interruptAsked(); waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A press noticed together with Ctrl-C starts no cycle.
        if (interruptAsked()) break;
        ++done;
        s.out().step(">> cycle " + std::to_string(done));
        uint64_t next = 0;
        // A series comes first, then typed serial numbers, else a plain EPV.
        const int rc = !loop.series.empty() ? serialEpvSeries(s, loop.series)
                       : loop.serial        ? serialEpv(s, loop.terms, next)
                                            : deviceOperation(s, deviceOp("epv"));
        // A failed cycle is counted and the loop goes on; a button mask of zero is sent to the box
        // before the next poll.
        if (rc != kExitOk) {
            ++failedCycles;
            c->buttonMask = 0;
            Session::Committed unmask(s);
            s.run("Start buttons", tag::ButtonMask, QMRFlshBtnMask);
        }
        // Typed numbers go on from where the last cycle left them, even after a failed cycle; a
        // series keeps its own count in the records.
        if (loop.serial && loop.series.empty()) loop.terms.first = next;
    }
    s.out().result("run", failedCycles == 0, {{"cycles", done}, {"failed_cycles", failedCycles}});
    // Exit 1 when any cycle failed.
    return failedCycles ? kExitTargetsFailed : kExitOk;
}

}  // namespace
#endif

// Without QMR_GANG, run is a stub that always fails with a usage error pointing to --gang.
void addRunCommand(Commands& c)
{
#ifndef QMR_GANG
    // Listed in both builds so that it can be found; it runs on the gang box.
    CLI::App* cmd = c.app.add_subcommand("run", "(gang box) the production loop: an EPV each time the start button is pressed");
    // Extra arguments are accepted so that gang-box options reach the stub's message instead of a
    // parse error.
    cmd->allow_extras()->fallthrough(false);
    cmd->callback([&c] {
        c.choosePlain("run", [](Reporter&) -> int {
            throw Failure{kExitUsage, "run needs --gang: the production loop runs on the gang box's start button",
                          "qmr --gang run --on-button (qmr --gang run --help lists its options)"};
        });
    });
#else
    struct Values {
        bool onButton = false, serial = false, down = false;
        // Kept as text so the callback can range-check them with decimalArg.
        std::string cycles, pollMs = "850", series, address, size = "1", start;
    };
    auto v = std::make_shared<Values>();
    CLI::App* cmd = c.app.add_subcommand("run", "(gang box) the production loop: an EPV each time the start button is pressed");
    cmd->add_flag("--on-button", v->onButton, "wait for the gang box's start button")->required();
    cmd->add_option("--cycles", v->cycles, "stop after this many cycles (default: until Ctrl-C)");
    cmd->add_option("--poll-ms", v->pollMs, "how often the button is asked for, in ms (10 to 60000)");
    cmd->add_flag("--serial", v->serial, "serial-number EPV (with --series, or --address, --size, --start)");
    cmd->add_option("--series", v->series, "draw the numbers from this series of the records");
    cmd->add_option("--address", v->address, "where the number goes (hexadecimal)");
    cmd->add_option("--size", v->size, "bytes: 1, 2, 4 or 8");
    cmd->add_option("--start", v->start, "the first number (hexadecimal)");
    cmd->add_flag("--down", v->down, "count down");
    cmd->callback([&c, v] {
        c.choose("run", [v](Session& s) {
            Loop loop;
            // From 1 to 1,000,000,000 cycles; left empty, the loop runs until Ctrl-C.
            if (!v->cycles.empty()) loop.cycles = decimalArg("--cycles", v->cycles, 1, 1000000000);
            loop.pollMs = int(decimalArg("--poll-ms", v->pollMs, 10, 60000));
            loop.series = v->series;
            // --series alone already means a serial-number EPV.
            loop.serial = v->serial || !v->series.empty();
            // Typed numbers need --address and --start; --size defaults to "1".
            if (loop.serial && loop.series.empty()) {
                if (v->address.empty() || v->start.empty())
                    throw Failure{kExitUsage, "--serial needs --series, or --address, --size and --start"};
                loop.terms = serialTerms(v->address, v->size, v->start, v->down);
            }
            return runOnButton(s, loop);
        });
    });
#endif
}

}  // namespace qmr::cli
