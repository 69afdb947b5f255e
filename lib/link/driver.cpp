/*
 * Builds the link driver that the library opens units through. makeDriver turns the QMR_LINK
 * setting into one of three things: a composite of the libftdi and tty backends, the simulator, or
 * one named tty. currentDriver uses makeDriver unless a test has installed a factory.
 * CompositeDriver joins its parts' lists and sends an open back to the part that listed that
 * index, so list() must run before open(). programmerUnits filters a driver's list down to
 * programmer units and merges duplicates.
 */
#include "link/driver.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "link/sim/sim_driver.h"
#include "link/tty/tty_driver.h"
#include "wire/units.h"
#ifdef QMR_HAVE_LIBFTDI
#include "link/libftdi/ftdi_driver.h"
#endif

namespace qmr::link {

const char* unitDescription()
{
#ifdef QMR_GANG
    return wire::kGangBoxDescription;
#else
    return wire::kSingleUnitDescription;
#endif
}

std::vector<Listed> CompositeDriver::list()
{
    std::vector<Listed> all;
    // counts_ is rebuilt on every list, so open() maps indexes against the latest list only.
    counts_.clear();
    for (auto& p : parts_) {
        std::vector<Listed> l = p->list();
        counts_.push_back(l.size());
        all.insert(all.end(), l.begin(), l.end());
    }
    return all;
}

std::unique_ptr<Port> CompositeDriver::open(uint32_t index, std::string& problem)
{
    // Walks the parts in order, subtracting each part's count. With counts {2, 3}, index 3 skips
    // part 0 (3 >= 2), becomes 1 and opens part 1's second device. An index past the total, or a
    // call with no earlier list, gives null.
    for (size_t i = 0; i < parts_.size() && i < counts_.size(); ++i) {
        if (index < counts_[i]) return parts_[i]->open(index, problem);
        index -= uint32_t(counts_[i]);
    }
    return nullptr;
}

std::vector<Listed> programmerUnits(Driver& driver)
{
    std::vector<Listed> units;
    for (Listed& d : driver.list()) {
        if (d.description.rfind(wire::kUnitDescriptionPrefix, 0) != 0) continue;
        bool seen = false;
        for (Listed& u : units) {
            if (u.serial != d.serial || u.description != d.description) continue;
            seen = true;
            // A duplicate replaces the kept entry only when the kept one does not know whether it
            // is in use and the new one does.
            if (u.inUse < 0 && d.inUse >= 0) u = d;
        }
        if (!seen) units.push_back(std::move(d));
    }
    return units;
}

std::unique_ptr<Driver> makeDriver(const char* setting, std::string& error)
{
    std::string s = setting ? setting : "";
    if (s.empty() || s == "auto") {
        auto c = std::make_unique<CompositeDriver>();
#ifdef QMR_HAVE_LIBFTDI
        c->add(std::make_unique<FtdiDriver>());
#endif
        c->add(std::make_unique<TtyDriver>("/sys", "/dev"));
        return c;
    }
    if (s == "sim") return std::make_unique<SimDriver>();
    if (s.rfind("tty:", 0) == 0) {
        if (s.size() > 4) return std::make_unique<TtyPathDriver>(s.substr(4), unitDescription());
        error = "QMR_LINK=\"" + s + "\" names no device: use tty:PATH with the unit's character device";
        return nullptr;
    }
    error = "QMR_LINK=\"" + s + "\" is not a link: use auto, sim or tty:PATH";
    return nullptr;
}

namespace {
std::atomic<DriverFactory> g_factory{nullptr};
}

void setDriverFactory(DriverFactory f) { g_factory = f; }

std::unique_ptr<Driver> currentDriver(std::string& error)
{
    if (auto f = g_factory.load()) return f(error);
    return makeDriver(std::getenv("QMR_LINK"), error);
}

}  // namespace qmr::link
