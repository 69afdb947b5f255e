/*
 * Inspects the USB devices under a sysfs tree to tell why a programmer unit cannot be found or
 * opened, pairing each finding with a shell command that fixes it. diagnose builds a DoctorReport
 * of devices, per-device problems and system-wide ones; doctor prints it as lines plus one JSON
 * result, and whyNoUnit reuses it to explain a failed auto link. Roots, the access check and the
 * libftdi probe are parameters, so doctor's environment variables can point the whole walk at a
 * fake tree.
 */
#include "cli/doctor.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#ifdef QMR_HAVE_LIBFTDI
#include <ftdi.h>
#endif

#include "cli/commands.h"
#include "wire/units.h"

namespace qmr::cli {

namespace {

// Only the first line is read, with trailing newline, carriage return and spaces and leading
// spaces removed; a missing or empty file gives an empty string, which callers take as absent.
std::string readAttr(const std::string& path)
{
    std::ifstream f(path);
    std::string s;
    if (!f || !std::getline(f, s)) return {};
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// Names come back sorted, which keeps the interface choice and the output order stable; an
// unreadable folder gives no entries.
std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

std::string baseName(const std::string& p)
{
    auto k = p.find_last_of('/');
    return k == std::string::npos ? p : p.substr(k + 1);
}

// readlink leaves the text unterminated, so one byte is kept free for the zero; a failure gives an
// empty string.
std::string linkTarget(const std::string& path)
{
    char b[4096];
    ssize_t n = readlink(path.c_str(), b, sizeof b - 1);
    if (n <= 0) return {};
    b[n] = 0;
    return b;
}

bool isUnitProduct(const std::string& p) { return p.rfind(wire::kUnitDescriptionPrefix, 0) == 0; }

// Matches the effective group, then the supplementary ones: the first getgroups call only counts
// them and the second may return fewer, so n is re-read. An unknown group name gives false.
bool userInGroup(const char* name)
{
    group* g = getgrnam(name);
    if (!g) return false;
    if (getegid() == g->gr_gid) return true;
    int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(n > 0 ? n : 0));
    if (n > 0) n = getgroups(n, groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[size_t(i)] == g->gr_gid) return true;
    return false;
}

}  // namespace

bool DoctorReport::anyUnit() const
{
    for (const auto& d : devices)
        if (d.isUnit) return true;
    return false;
}

// False when there is no unit at all, which is why doctor's verdict also checks anyUnit.
bool DoctorReport::unitUnusable() const
{
    for (const auto& d : devices)
        if (d.isUnit && !d.usable) return true;
    return false;
}

LibftdiProbe defaultLibftdiProbe()
{
    // Opens the device by description and serial through libftdi and closes it at once; only
    // whether it opened matters, and libftdi's error text goes into why.
    return [](const FtdiDevice& d, std::string& why) {
#ifdef QMR_HAVE_LIBFTDI
        ftdi_context* f = ftdi_new();
        if (!f) {
            why = "libftdi could not start";
            return false;
        }
        int rc = ftdi_usb_open_desc(f, 0x0403, 0x6001, d.product.c_str(), d.serial.empty() ? nullptr : d.serial.c_str());
        if (rc == 0) {
            ftdi_usb_close(f);
            ftdi_free(f);
            return true;
        }
        why = ftdi_get_error_string(f);
        ftdi_free(f);
        return false;
#else
        (void)d;
        why = "this build has no libftdi";
        return false;
#endif
    };
}

DoctorReport diagnose(const DoctorRoots& roots, const LibftdiProbe& probe)
{
    DoctorReport r;
    const std::string usb = roots.sys + "/bus/usb/devices";
    // The rules file counts as installed if any of the folders holds it.
    for (const std::string& rf : roots.rulesFolders) {
        struct stat st;
        if (stat((rf + "/" + roots.rulesName).c_str(), &st) == 0) r.udevRules = true;
    }
    r.inDialout = userInGroup("dialout");
    for (const std::string& name : entries(usb)) {
        // Interfaces appear as "1-2:1.0" beside their device "1-2".
        if (name.find(':') != std::string::npos) continue;  // an interface, not a device
        const std::string dir = usb + "/" + name;
        // Only vendor 0403 is listed; whether it is a unit rests on the product string alone.
        if (readAttr(dir + "/idVendor") != "0403") continue;
        FtdiDevice d;
        d.busId = name;
        d.product = readAttr(dir + "/product");
        d.serial = readAttr(dir + "/serial");
        d.isUnit = isUnitProduct(d.product);
        // The first interface: its driver and the tty ftdi_sio made for it.
        for (const std::string& iface : entries(dir)) {
            // Sorted entries plus the break below make this the lowest-named interface; plain
            // attribute files lack the "name:" prefix and are skipped.
            if (iface.rfind(name + ":", 0) != 0) continue;
            const std::string idir = dir + "/" + iface;
            d.driver = baseName(linkTarget(idir + "/driver"));
            for (const std::string& child : entries(idir))
                if (child.rfind("ttyUSB", 0) == 0) d.tty = child;
            if (!d.tty.empty()) {
                d.latency = readAttr(idir + "/" + d.tty + "/latency_timer");
                // The latency timer is looked for under the interface first, then under the
                // usb-serial bus.
                if (d.latency.empty()) d.latency = readAttr(roots.sys + "/bus/usb-serial/devices/" + d.tty + "/latency_timer");
            }
            break;
        }
        int accessError = 0;
        if (!d.tty.empty()) {
            d.node = roots.dev + "/" + d.tty;
            // A test access function returns an errno value, zero meaning read and write are
            // allowed; otherwise access(2) decides.
            if (roots.access) accessError = roots.access(d.node);
            else accessError = ::access(d.node.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
            d.nodeUsable = accessError == 0;
        }
        // Only units are probed; a null probe, as whyNoUnit passes, leaves libftdiOpens false, so
        // usable rests on the tty alone.
        if (d.isUnit) d.libftdiOpens = probe && probe(d, d.libftdiProblem);
        d.usable = d.nodeUsable || d.libftdiOpens;

        if (d.isUnit) {
            // A unit held by another driver is unbound by its first interface's id, then ftdi_sio
            // is loaded.
            if (!d.driver.empty() && d.driver != "ftdi_sio")
                d.problems.push_back({"its interface is bound to the driver " + d.driver + ", not ftdi_sio",
                                      "echo -n '" + name + ":1.0' | sudo tee /sys/bus/usb/drivers/" + d.driver +
                                          "/unbind && sudo modprobe ftdi_sio"});
            if (d.driver.empty() && !d.libftdiOpens)
                d.problems.push_back({"no kernel driver holds it and libftdi cannot open it",
                                      "sudo modprobe ftdi_sio   (then unplug the unit and plug it in again)"});
            // With the rules installed, joining dialout is the remaining step; otherwise the fix
            // installs the rules first.
            if (!d.tty.empty() && !d.nodeUsable)
                d.problems.push_back(
                    {d.node + " cannot be opened by this user (" + std::string(std::strerror(accessError)) + ")",
                     r.udevRules ? "sudo usermod -aG dialout \"$USER\"   (then log out and in again)"
                                 : "sudo cp contrib/60-quillmarker.rules /etc/udev/rules.d/ && sudo udevadm control --reload "
                                   "&& sudo udevadm trigger   (or: sudo usermod -aG dialout \"$USER\", then log in again)"});
            // 0 and 1 ms pass; a timer of 16 gives a problem whose fix sets it to 1.
            if (!d.latency.empty() && d.latency != "1" && d.latency != "0")
                d.problems.push_back({"its latency timer is " + d.latency + " ms: every answer waits that long",
                                      "echo 1 | sudo tee /sys/bus/usb-serial/devices/" + d.tty + "/latency_timer"});
        }
        r.devices.push_back(std::move(d));
    }
    // Programs known to take serial ports as they appear.
    for (const std::string& pid : entries(roots.proc)) {
        // Only all-digit names under proc are processes; comm holds the process name.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string comm = readAttr(roots.proc + "/" + pid + "/comm");
        if (comm == "ModemManager")
            r.general.push_back({"ModemManager runs: it probes new serial ports and can take the unit's tty",
                                 "sudo systemctl stop ModemManager && sudo systemctl disable ModemManager"});
        if (comm == "brltty")
            r.general.push_back({"brltty runs: it claims FTDI serial adapters for braille displays",
                                 "sudo apt-get remove brltty"});
    }
    return r;
}

// True only when another holder shows itself: an EBUSY open, or an exclusive flock refused with
// EWOULDBLOCK. Other open errors, such as no node or no permission, give false. Closing drops any
// lock this check took.
bool ttyInUse(const std::string& node)
{
    // The library takes a tty with an exclusive lock (and TIOCEXCL, which
    // refuses a second open to all but root).
    int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

namespace {
Problem inUse(const std::string& node)
{
    return {"the unit at " + node + " is in use by another program",
            "Close the program that holds it (QM, QuillGANGmarker or another qmr) and run the command again; "
            "`fuser -v " + node + "` names it."};
}
}  // namespace

std::optional<Problem> whyNoUnit(const std::string& link, const DoctorRoots& roots)
{
    // A tty:PATH link is only checked for being held by another program; links other than auto
    // give no reason.
    if (link.rfind("tty:", 0) == 0) {
        const std::string node = link.substr(4);
        if (ttyInUse(node)) return inUse(node);
        return std::nullopt;
    }
    if (link != "auto") return std::nullopt;
    // No libftdi probe here, so a unit counts as usable only through its tty.
    const DoctorReport r = diagnose(roots, nullptr);
    for (const FtdiDevice& d : r.devices) {
        if (!d.isUnit) continue;
        // A busy node is named before any problem; the first unit with a reason wins, and only its
        // first problem is given.
        if (!d.node.empty() && d.nodeUsable && ttyInUse(d.node)) return inUse(d.node);
        if (!d.usable && !d.problems.empty())
            return Problem{d.product + " (" + d.busId + ") is on USB but cannot be used: " + d.problems[0].what,
                           d.problems[0].fix};
    }
    return std::nullopt;
}

namespace {

int doctor(Reporter& out)
{
    DoctorRoots roots;
    // QMR_DOCTOR_ROOT moves sys, dev, proc and the rules folder below one folder; rulesName stays
    // as DoctorRoots sets it.
    if (const char* sys = std::getenv("QMR_DOCTOR_ROOT")) {
        // A fake tree for tests: sys, dev, proc and etc below one folder.
        std::string r = sys;
        roots.sys = r + "/sys";
        roots.dev = r + "/dev";
        roots.proc = r + "/proc";
        roots.rulesFolders = {r + "/etc/udev/rules.d"};
    }
    LibftdiProbe probe = defaultLibftdiProbe();
    // QMR_DOCTOR_LIBFTDI replaces the real probe: "ok" opens every unit, any other value fails
    // with a fixed libusb error text.
    if (const char* fake = std::getenv("QMR_DOCTOR_LIBFTDI"))
        probe = [ok = std::string(fake) == "ok"](const FtdiDevice&, std::string& why) {
            if (!ok) why = "LIBUSB_ERROR_ACCESS";
            return ok;
        };
    DoctorReport r = diagnose(roots, probe);
    // Each device goes both into the JSON result and into text lines; JSON keeps every field of
    // non-units, while the text gives them one line.
    Json devices = Json::array();
    for (const FtdiDevice& d : r.devices) {
        Json problems = Json::array();
        for (const Problem& p : d.problems) problems.push_back({{"problem", p.what}, {"fix", p.fix}});
        devices.push_back({{"bus", d.busId},
                           {"description", d.product},
                           {"serial", d.serial},
                           {"unit", d.isUnit},
                           {"driver", d.driver},
                           {"tty", d.node},
                           {"tty_usable", d.nodeUsable},
                           {"latency_ms", d.latency},
                           {"libftdi", d.libftdiOpens},
                           {"usable", d.usable},
                           {"problems", problems}});
        out.line(d.busId + ": " + d.product + " (serial " + (d.serial.empty() ? "none" : d.serial) + ")" +
                 (d.isUnit ? "" : ": not a programmer unit"));
        if (!d.isUnit) continue;
        out.line("  kernel driver: " + (d.driver.empty() ? std::string("none") : d.driver));
        out.line("  tty: " + (d.node.empty() ? std::string("none") : d.node + (d.nodeUsable ? " (this user may open it)" : " (not for this user)")));
        if (!d.latency.empty()) out.line("  latency timer: " + d.latency + " ms");
        out.line(std::string("  libftdi: ") + (d.libftdiOpens ? "opens it" : "cannot open it (" + d.libftdiProblem + ")"));
        out.line(std::string("  usable: ") + (d.usable ? "yes" : "NO"));
        for (const Problem& p : d.problems) out.line("  problem: " + p.what + "\n    fix: " + p.fix);
    }
    Json general = Json::array();
    for (const Problem& p : r.general) {
        general.push_back({{"problem", p.what}, {"fix", p.fix}});
        out.line("problem: " + p.what + "\n  fix: " + p.fix);
    }
    out.line(std::string("udev rules: ") + (r.udevRules ? "installed" : "not installed (contrib/60-quillmarker.rules)"));
    out.line(std::string("dialout group: ") + (geteuid() == 0   ? "not needed (running as root)"
                                               : r.inDialout ? "this user is a member"
                                                             : "this user is not a member"));
    // No unit at all is no success either: say what was looked at.
    if (!r.anyUnit()) {
        out.line(r.devices.empty() ? "no unit found: no FTDI device is on USB"
                                   : "no unit found: the FTDI devices above are no programmer units");
        out.line("  check: the unit's USB cable (a data cable, straight to the PC or a powered hub), its power switch, "
                 "and `lsusb -d 0403:` lists it");
        out.line("  without a unit: qmr --link sim runs every command on the simulated unit");
    }
    // One unusable unit fails the run even beside a usable one, as does finding no unit; both exit
    // with kExitNoUnit.
    const bool bad = r.unitUnusable() || !r.anyUnit();
    out.result("doctor", !bad,
               {{"devices", devices}, {"system", general}, {"udev_rules", r.udevRules}, {"dialout", r.inDialout},
                {"unit_found", r.anyUnit()}});
    return bad ? kExitNoUnit : kExitOk;
}

}  // namespace

void addDoctorCommand(Commands& c)
{
    // doctor needs no Session, so it is registered as a plain action.
    c.app.add_subcommand("doctor", "why a unit is not found or cannot be used, and what fixes it")->callback([&c] {
        c.choosePlain("doctor", doctor);
    });
}

}  // namespace qmr::cli
