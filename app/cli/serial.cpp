// qmr serial epv.
#include "cli/serial.h"

#include <memory>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/device.h"
#include "core/commandnumbers.h"
#include "core/unitcontext.h"
#include "core/images.h"

namespace qmr::cli {

namespace {

const DeviceOp kSerialEpv{"serial epv", "EPV with serial numbers", app::cmd::SerialEpv, QMRFlshEXPEPV};

// 1 gives 0xFF, 2 gives 0xFFFF and 4 gives 0xFFFFFFFF; 8 is handled apart, because shifting a
// 64-bit value by 64 is undefined.
uint64_t largestOf(int size) { return size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * size)) - 1; }

// The address is within the device's range for a number of size bytes.
void checkAddress(Session& s, uint32_t address, int size)
{
    const uint32_t highest = s.record().endBlockAddress.get();
    // Widened to 64 bits so the sum can't wrap. With a highest address of 0x7FFFF, address 0x7FFFE
    // and size 4 put the last byte at 0x80001, which fails.
    if (uint64_t(address) + uint64_t(size) - 1 > highest)
        throw Failure{kExitInput, "the address " + hex32(address) + " is not in the device's range (up to " + hex32(highest) +
                                      " for its last byte)"};
}

// Runs the EPV that writes numbers[i] into socket i + 1.
int runSerialEpv(Session& s, uint32_t address, const SerialNumbers& n)
{
    // The numbers go into the context before the run; only numbers drawn from a series arm the
    // programming point.
    app::putSerialNumbers(s.ctx(), address, n.size, n.numbers);
    if (!n.draws.empty()) s.armProgrammingPoint();
    return runDeviceOp(s, kSerialEpv, &n);
}

}  // namespace

// --start is read as a full 64-bit value, then checked against the size: "100" with size 1 is
// 0x100 > 0xFF and fails with exit 3.
SerialTerms serialTerms(const std::string& address, const std::string& size, const std::string& first, bool down)
{
    SerialTerms t;
    t.address = static_cast<uint32_t>(hexArg("--address", address, 0xFFFFFFFFu));
    t.size = serialSizeArg("--size", size, kGang);
    t.first = hexArg("--start", first, ~uint64_t(0));
    if (t.first > largestOf(t.size))
        throw Failure{kExitInput, "the number " + first + " does not fit " + std::to_string(t.size) + " byte" + (t.size > 1 ? "s" : "")};
    t.down = down;
    return t;
}

int serialEpv(Session& s, const SerialTerms& terms, uint64_t& next)
{
    s.ledger();
    requireReady(s);
    checkAddress(s, terms.address, terms.size);
    SerialNumbers n;
    n.size = terms.size;
    // All eight numbers are worked out, whether or not a socket holds a unit; socket i + 1 gets
    // serialAt(first, size, down, i).
    for (int i = 0; i < 8; ++i) n.numbers[size_t(i)] = app::serialAt(terms.first, terms.size, terms.down, uint32_t(i));
    const int rc = runSerialEpv(s, terms.address, n);
    // The next number follows the last active socket; it is passed back through next so the run
    // loop can go on from it, and it is reported even when the EPV failed.
    next = app::nextSerial(n.numbers, app::lastActivePosition(s.ctx()), terms.size, terms.down);
    s.out().line("next number: " + app::serialText(next, terms.size));
    s.out().result("serial epv", rc == kExitOk, {{"next", app::serialText(next, terms.size)}});
    return rc;
}

// The steps run in order: open the records, find the series, check the unit and address, warn of
// numbers left unresolved, list the sockets, check for an interrupt, reserve the numbers, then
// write them.
int serialEpvSeries(Session& s, const std::string& name)
{
    records::Ledger* l = nullptr;
    try {
        l = s.ledger();
    } catch (Failure& f) {
        // The hint is prefixed to say that nothing was programmed.
        if (f.exit == kExitRecords) f.hint = "No device was programmed. " + f.hint;
        throw;
    }
    // A null ledger means no records place was given.
    if (!l)
        throw Failure{kExitUsage, "--series needs the production records",
                      "--records PATH.db (or postgresql://...), or QMR_RECORDS, says where they are."};
    std::optional<records::Series> series;
    try {
        series = l->series(name);
    } catch (const records::Error& e) {
        throw recordsFailure(e, "No device was programmed.");
    }
    if (!series)
        throw Failure{kExitRecords, "there is no series named " + name, "qmr records init " + name + " --address A --size S --first N makes it."};
    const int size = series->terms.size;
    // An 8-byte series is refused on the single unit before the unit is touched.
    if (size == 8 && !kGang) throw Failure{kExitUsage, "the series " + name + " has 8-byte numbers: the single unit takes up to 4"};
    requireReady(s);
    checkAddress(s, series->terms.address, size);
    warnUnresolved(s.out(), "serial epv", *l, name);
    // One number for each socket that holds a unit.
    std::vector<int> sockets;
    for (int i = 0; i < kSockets; ++i)
        if (present(s.ctx(), i)) sockets.push_back(i + 1);
    // The last point where Ctrl-C stops the command before any number is reserved.
    s.stopIfInterrupted("the numbers were drawn");
    SerialNumbers n;
    n.size = size;
    try {
        // One number is reserved per socket holding a unit, under this station's name.
        n.draws = l->reserve(name, sockets, s.who());
    } catch (const records::Error& e) {
        throw recordsFailure(e, "No device was programmed: a number that is not safely reserved is never written.");
    }
    cyclePoint("reserved");
    for (const auto& d : n.draws) n.numbers[size_t(d.socket - 1)] = d.number;
    const int rc = runSerialEpv(s, series->terms.address, n);
    std::optional<records::Series> after;
    // The series is read again only to report the next number; an error here is ignored, so the
    // EPV's result alone decides the outcome.
    try {
        after = l->series(name);
    } catch (const records::Error&) {
    }
    Json fields = {{"series", name}};
    // With numbers left, the next one is the one at drawn. With none left, a warning and a null
    // next. If the series could not be read again, there is no next field.
    if (after && after->available()) {
        const std::string next = app::serialText(after->numberAt(after->drawn), size);
        s.out().line("next number: " + next);
        fields["next"] = next;
    } else if (after) {
        s.out().warning("serial epv", "the series " + name + " has no numbers left");
        fields["next"] = nullptr;
    }
    s.out().result("serial epv", rc == kExitOk, fields);
    return rc;
}

void addSerialCommands(Commands& c)
{
    struct Values {
        std::string series, address, size = "1", start;
        bool down = false;
    };
    auto v = std::make_shared<Values>();
    CLI::App* serial = c.app.add_subcommand("serial", "serial numbers");
    // Exactly one subcommand is required, so "qmr serial" alone is a usage error.
    serial->require_subcommand(1);
    CLI::App* epv = serial->add_subcommand("epv", kGang ? "EPV with a serial number per socket" : "EPV with a serial number");
    epv->add_option("--series", v->series, "draw the numbers from this series of the records (qmr records init)");
    epv->add_option("--address", v->address, "where the number goes (hexadecimal)");
    epv->add_option("--size", v->size, kGang ? "bytes: 1, 2, 4 or 8" : "bytes: 1, 2 or 4");
    epv->add_option("--start", v->start, "the first number (hexadecimal)");
    epv->add_flag("--down", v->down, "count down (sockets take the numbers below)");
    epv->callback([&c, v] {
        c.choose("serial epv", [v](Session& s) {
            if (!v->series.empty()) {
                // --size isn't checked here because it always holds a value, "1" by default.
                if (!v->address.empty() || !v->start.empty())
                    throw Failure{kExitUsage, "--series takes the address, size and numbers from the series"};
                return serialEpvSeries(s, v->series);
            }
            if (v->address.empty() || v->start.empty())
                throw Failure{kExitUsage, "serial epv needs --series NAME, or --address, --size and --start"};
            uint64_t next = 0;
            return serialEpv(s, serialTerms(v->address, v->size, v->start, v->down), next);
        });
    });
}

}  // namespace qmr::cli
