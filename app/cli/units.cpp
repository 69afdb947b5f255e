// qmr list, and the checks of --unit.
#include "cli/units.h"

#include <cstdlib>
#include <memory>

#include "cli/commands.h"

namespace qmr::cli {

// The library fills at most QMR_LIST_MAX entries; the count it returns is clamped to that, and a
// negative count gives an empty list. Each fixed text field is cut at its zero or at its array's
// end.
std::vector<AttachedUnit> attachedUnits()
{
    std::vector<QmrUnitEntry> e(QMR_LIST_MAX);
    const int n = QMRListUnits(e.data(), int(e.size()));
    std::vector<AttachedUnit> out;
    for (int i = 0; i < n && i < int(e.size()); ++i)
        out.push_back({fixedText(e[size_t(i)].description, sizeof e[0].description), fixedText(e[size_t(i)].serial, sizeof e[0].serial),
                       fixedText(e[size_t(i)].path, sizeof e[0].path), e[size_t(i)].gang != 0, e[size_t(i)].inUse});
    return out;
}

namespace {

// Positive is in use, zero is free, anything negative is not known.
const char* useText(int inUse) { return inUse > 0 ? "in use" : inUse == 0 ? "free" : "not known"; }

const char* kindText(bool gang) { return gang ? "gang box" : "unit"; }

// Keeps only gang boxes in the gang build and only single units in the other build.
std::vector<AttachedUnit> ofThisKind(const std::vector<AttachedUnit>& all)
{
    std::vector<AttachedUnit> out;
    for (const AttachedUnit& u : all)
        if (u.gang == kGang) out.push_back(u);
    return out;
}

}  // namespace

std::string unitListText(const std::vector<AttachedUnit>& units)
{
    std::string t;
    for (const AttachedUnit& u : units)
        t += (t.empty() ? "" : ", ") + u.serial + " (" + u.path + ", " + useText(u.inUse) + ")";
    return t;
}

void checkUnitChoice(const std::string& chosen)
{
    const std::vector<AttachedUnit> units = ofThisKind(attachedUnits());
    const std::string kind = kindText(kGang);
    // With no choice, zero or one unit of the kind lets the command go on; zero units is left for
    // the open to report.
    if (chosen.empty()) {
        if (units.size() > 1)
            throw Failure{kExitUsage,
                          std::to_string(units.size()) + (kGang ? " gang boxes" : " units") + " are attached: " + unitListText(units),
                          "Choose one by its serial number: --unit SERIAL (or QMR_UNIT=SERIAL); qmr list shows them."};
        return;
    }
    for (const AttachedUnit& u : units) {
        if (u.serial != chosen) continue;
        // Only a known holder refuses; an inUse of -1 (not known) is let through to the open.
        if (u.inUse > 0)
            throw Failure{kExitNoUnit, "the " + kind + " " + chosen + " (" + u.path + ") is in use by another program",
                          "Close the program that holds it, or choose another: qmr list shows them."};
        return;
    }
    // The attached units of the kind are listed after the message when there are any.
    throw Failure{kExitNoUnit, "no " + kind + " with serial number " + chosen + " is attached" +
                                   (units.empty() ? std::string() : ": there are " + unitListText(units)),
                  "qmr list shows every unit and gang box with its serial number."};
}

namespace {

// The firmware of a free unit of this build's kind, asked with the start
// command; "" when it cannot be asked.
std::string firmwareOf(const AttachedUnit& u, const Global& g)
{
    // Units of the other kind and units another program holds are not opened, so their firmware
    // stays "".
    if (u.gang != kGang || u.inUse > 0) return {};
    const char* before = std::getenv("QMR_UNIT");
    const std::string was = before ? before : "";
    // The probe's unit is chosen by setting QMR_UNIT, which is put back or removed afterwards.
    setenv("QMR_UNIT", u.serial.c_str(), 1);
    std::string fw;
    {
        Unit::Options o;
        o.recordTimeoutMs = g.timeoutMs + kLibraryWaitsMs;
        // Scoped so the unit is quit and closed before QMR_UNIT is restored.
        Unit unit(o);
        if (unit.open() && unit.start().ok) fw = firmwareText(unit.ctx());
    }
    if (before) setenv("QMR_UNIT", was.c_str(), 1);
    else unsetenv("QMR_UNIT");
    return fw;
}

int list(Reporter& out, const Global& g)
{
    const std::vector<AttachedUnit> units = attachedUnits();
    Json all = Json::array();
    if (units.empty()) out.line("no unit or gang box found (qmr doctor says why)");
    else {
        char head[160];
        std::snprintf(head, sizeof head, "%-10s %-15s %-28s %-16s %-9s %s", "KIND", "SERIAL", "DESCRIPTION", "PATH", "STATE", "FIRMWARE");
        out.line(head);
    }
    for (const AttachedUnit& u : units) {
        const std::string fw = firmwareOf(u, g);
        std::string fwText = fw;
        // An empty firmware is explained: "-" for a unit in use, the other build's command for the
        // other kind, else "not answered".
        if (fw.empty()) fwText = u.inUse > 0 ? "-" : u.gang != kGang ? (kGang ? "(qmr list asks)" : "(qmr --gang list asks)") : "not answered";
        char l[256];
        std::snprintf(l, sizeof l, "%-10s %-15s %-28s %-16s %-9s %s", kindText(u.gang), u.serial.c_str(), u.description.c_str(),
                      u.path.c_str(), useText(u.inUse), fwText.c_str());
        out.line(l);
        Json j{{"kind", u.gang ? "gang box" : "single unit"}, {"serial", u.serial}, {"description", u.description},
               {"path", u.path}, {"in_use", u.inUse < 0 ? Json(nullptr) : Json(u.inUse > 0)}};
        j["firmware"] = fw.empty() ? Json(nullptr) : Json(fw);
        all.push_back(j);
    }
    out.result("list", true, {{"units", all}});
    return kExitOk;
}

}  // namespace

void addListCommand(Commands& c)
{
    c.app.add_subcommand("list", "every unit and gang box attached: serial number, path, in use or free, firmware")
        ->callback([&c] { c.choosePlain("list", [&c](Reporter& out) { return list(out, c.g); }); });
}

}  // namespace qmr::cli
