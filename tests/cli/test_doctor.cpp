// qmr doctor on fake sysfs trees: no device, a unit this user may not open,
// one bound to another driver, a slow latency timer, and one that works.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "cli/cli.h"
#include "cli/doctor.h"
#include "scratch.h"

using namespace qmr::cli;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text)
{
    // Creates every missing parent folder first, so one call can write a deeply nested fake sysfs
    // attribute; the trailing newline makes each value end the way a sysfs attribute file ends.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

// An FTDI device on USB at bus id `bus`, with its first interface bound to
// `driver` ("" for none) and, for ftdi_sio, a tty with its latency timer.
void addDevice(const fs::path& root, const std::string& bus, const std::string& product, const std::string& serial,
               const std::string& driver, const std::string& tty, const std::string& latency, mode_t nodeMode)
{
    // Every device made here carries the same vendor and product id pair, so only the product name
    // and serial tell a programmer unit from another adapter.
    fs::path dev = root / "sys/bus/usb/devices" / bus;
    write(dev / "idVendor", "0403");
    write(dev / "idProduct", "6001");
    write(dev / "product", product);
    write(dev / "serial", serial);
    // The interface folder is named "<bus>:1.0"; the unbind fix that the command test expects
    // quotes this name, for example '1-2:1.0'.
    fs::path iface = dev / (bus + ":1.0");
    fs::create_directories(iface);
    // An empty driver leaves the interface with no driver link at all, which is a different case
    // from being bound elsewhere.
    if (!driver.empty()) {
        fs::create_directories(root / "sys/bus/usb/drivers" / driver);
        // The link points into the fake drivers folder, so its last path part ("ftdi_sio",
        // "usbfs") is the driver name that diagnose reports.
        fs::create_directory_symlink(root / "sys/bus/usb/drivers" / driver, iface / "driver");
    }
    // Only a device given a tty gets a latency_timer under its interface and a node under dev; the
    // usbfs case passes "" and gets neither.
    if (!tty.empty()) {
        write(iface / tty / "latency_timer", latency);
        write(root / "dev" / tty, "");
        // The mode is set exactly; because the test user owns the node, 0660 alone would still
        // open, which is why the permission test supplies its own access check.
        fs::permissions(root / "dev" / tty, fs::perms(nodeMode));
    }
}

// Builds a probe that gives the same answer for every device and fills `why` only when it refuses,
// so a test decides whether libftdi can reach a unit with no usable tty.
LibftdiProbe probe(bool opens)
{
    return [opens](const FtdiDevice&, std::string& why) {
        if (!opens) why = "LIBUSB_ERROR_ACCESS";
        return opens;
    };
}

// Points every tree diagnose reads at the scratch folder; with a single rules folder, writing
// 60-quillmarker.rules there is all it takes to turn udevRules on.
DoctorRoots rootsOf(const fs::path& root)
{
    DoctorRoots r;
    r.sys = (root / "sys").string();
    r.dev = (root / "dev").string();
    r.proc = (root / "proc").string();
    r.rulesFolders = {(root / "etc/udev/rules.d").string()};
    return r;
}

// Both substrings must match in the same problem, so a "what" from one problem and a "fix" from
// another do not count.
bool mentions(const std::vector<Problem>& ps, const std::string& what, const std::string& fix)
{
    for (const Problem& p : ps)
        if (p.what.find(what) != std::string::npos && p.fix.find(fix) != std::string::npos) return true;
    return false;
}

// Only an empty devices folder exists, with no proc, dev or rules folders, so diagnose must cope
// with trees that are missing entirely.
TEST(Doctor, NoDeviceIsNoUnitAndNothingUnusable)
{
    qmrtest::Scratch t;
    fs::create_directories(t.path / "sys/bus/usb/devices");
    DoctorReport r = diagnose(rootsOf(t.path), probe(true));
    EXPECT_TRUE(r.devices.empty());
    EXPECT_FALSE(r.anyUnit());
    EXPECT_FALSE(r.unitUnusable());
    EXPECT_FALSE(r.udevRules);
}

TEST(Doctor, TheUnitsOnATreeAreToldApart)
{
    qmrtest::Scratch t;
    // 1-1 works: ftdi_sio, its tty open to us, latency 1.
    addDevice(t.path, "1-1", "Brennagrove Quillmarker-01", "QM000001", "ftdi_sio", "ttyUSB0", "1", 0666);
    // 1-2 is bound to another driver and has no tty.
    addDevice(t.path, "1-2", "Brennagrove Quill GANG-01", "QG000002", "usbfs", "", "", 0);
    // 1-3 has the slow default latency timer.
    addDevice(t.path, "1-3", "Brennagrove Quillmarker-01", "QM000003", "ftdi_sio", "ttyUSB1", "16", 0666);
    // 1-4 is somebody else's FTDI adapter.
    addDevice(t.path, "1-4", "FT232R USB UART", "A50285BI", "ftdi_sio", "ttyUSB2", "16", 0666);
    // One comm file names ModemManager and one names bash; the check on general below expects
    // exactly one problem, so only the first may be flagged.
    write(t.path / "proc/812/comm", "ModemManager");
    write(t.path / "proc/901/comm", "bash");
    write(t.path / "etc/udev/rules.d/60-quillmarker.rules", "# rules");
    // With libftdi refusing every device, usability rests on the tty alone.
    DoctorReport r = diagnose(rootsOf(t.path), probe(false));
    ASSERT_EQ(r.devices.size(), 4u);
    // The reported order follows the bus ids 1-1 to 1-4.
    const FtdiDevice &ok = r.devices[0], &bound = r.devices[1], &slow = r.devices[2], &other = r.devices[3];
    EXPECT_TRUE(ok.isUnit);
    EXPECT_EQ(ok.driver, "ftdi_sio");
    EXPECT_EQ(ok.node, (t.path / "dev/ttyUSB0").string());
    EXPECT_TRUE(ok.nodeUsable);
    EXPECT_TRUE(ok.usable);
    EXPECT_TRUE(ok.problems.empty());
    EXPECT_EQ(bound.driver, "usbfs");
    EXPECT_FALSE(bound.usable);  // no tty, and libftdi cannot open it
    EXPECT_TRUE(mentions(bound.problems, "bound to the driver usbfs", "/sys/bus/usb/drivers/usbfs/unbind"));
    EXPECT_TRUE(slow.usable);
    EXPECT_EQ(slow.latency, "16");
    EXPECT_TRUE(mentions(slow.problems, "latency timer is 16", "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB1/latency_timer"));
    // The foreign adapter has the same slow latency of 16 yet no problems, so latency is only
    // judged on programmer units.
    EXPECT_FALSE(other.isUnit);
    EXPECT_TRUE(other.problems.empty());
    EXPECT_TRUE(mentions(r.general, "ModemManager", "systemctl disable ModemManager"));
    EXPECT_EQ(r.general.size(), 1u);
    EXPECT_TRUE(r.udevRules);
    EXPECT_TRUE(r.unitUnusable());  // the one bound elsewhere
    // libftdi reaching it makes it usable after all.
    DoctorReport viaLibftdi = diagnose(rootsOf(t.path), probe(true));
    EXPECT_TRUE(viaLibftdi.devices[1].usable);
    EXPECT_FALSE(viaLibftdi.unitUnusable());
}

TEST(Doctor, ATtyThisUserMayNotOpenIsUnusableAndTheFixSaysHow)
{
    qmrtest::Scratch t;
    addDevice(t.path, "2-1", "Brennagrove Quillmarker-01", "QM000009", "ftdi_sio", "ttyUSB0", "1", 0660);
    DoctorRoots roots = rootsOf(t.path);
    // The access hook decides instead of the file mode and returns EACCES only for ttyUSB0, which
    // is what gives "Permission denied" in the text.
    roots.access = [](const std::string& node) { return node.find("ttyUSB0") != std::string::npos ? EACCES : 0; };
    DoctorReport r = diagnose(roots, probe(false));
    ASSERT_EQ(r.devices.size(), 1u);
    EXPECT_FALSE(r.devices[0].nodeUsable);
    EXPECT_FALSE(r.devices[0].usable);
    EXPECT_TRUE(r.unitUnusable());
    // Without the udev rules the fix installs them.
    EXPECT_TRUE(mentions(r.devices[0].problems, "cannot be opened by this user (Permission denied)", "60-quillmarker.rules"));
    // With the rules installed, the fix is the group.
    write(t.path / "etc/udev/rules.d/60-quillmarker.rules", "# rules");
    // The same roots are reused after the rules file appears, so only the fix text changes:
    // install the rules first, then add the user to the group.
    EXPECT_TRUE(mentions(diagnose(roots, probe(false)).devices[0].problems, "cannot be opened", "usermod -aG dialout"));
}

TEST(Doctor, TheCommandExitsNonZeroWhenNoUnitIsFoundOrAUnitIsThereButUnusable)
{
    qmrtest::Scratch t;
    fs::create_directories(t.path / "sys/bus/usb/devices");
    addDevice(t.path, "1-2", "Brennagrove Quill GANG-01", "QG000002", "usbfs", "", "", 0);
    // The command reads its fake root and libftdi answer from these variables; they are unset at
    // the end so later tests do not inherit them.
    setenv("QMR_DOCTOR_ROOT", t.path.c_str(), 1);
    setenv("QMR_DOCTOR_LIBFTDI", "fails", 1);
    // Runs the command in process with "qmr" as argv[0]; stdout and stderr share one memstream, so
    // `out` holds both.
    auto run = [](std::vector<std::string> args, std::string& out) {
        args.insert(args.begin(), "qmr");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        char* buf = nullptr;
        size_t len = 0;
        FILE* f = open_memstream(&buf, &len);
        int rc = qmr::cli::runCli(int(argv.size()), argv.data(), f, f);
        std::fclose(f);
        // The memstream's buffer and length are only final after fclose, which is why the copy
        // comes after it.
        out.assign(buf, len);
        std::free(buf);
        return rc;
    };
    std::string out;
    // Nothing on USB, then only a device that is no unit: not found, exit 4.
    const fs::path bare = t.path / "bare";
    fs::create_directories(bare / "sys/bus/usb/devices");
    setenv("QMR_DOCTOR_ROOT", bare.c_str(), 1);
    EXPECT_EQ(run({"doctor"}, out), 4);
    EXPECT_NE(out.find("no unit found: no FTDI device is on USB"), std::string::npos) << out;
    EXPECT_EQ(run({"--json", "doctor"}, out), 4);
    EXPECT_NE(out.find("\"unit_found\":false"), std::string::npos) << out;
    // One FTDI device whose product is no programmer: still exit 4, but with a message that names
    // the devices shown.
    addDevice(bare, "1-4", "USB Serial Converter", "FT0001", "ftdi_sio", "ttyUSB3", "1", 0666);
    EXPECT_EQ(run({"doctor"}, out), 4);
    EXPECT_NE(out.find("no unit found: the FTDI devices above are no programmer units"), std::string::npos) << out;
    // Back on the tree holding only the usbfs-bound unit with libftdi failing: a unit is found but
    // unusable, which is also exit 4.
    setenv("QMR_DOCTOR_ROOT", t.path.c_str(), 1);
    EXPECT_EQ(run({"doctor"}, out), 4);
    EXPECT_NE(out.find("usable: NO"), std::string::npos) << out;
    EXPECT_NE(out.find("fix: echo -n '1-2:1.0' | sudo tee /sys/bus/usb/drivers/usbfs/unbind"), std::string::npos) << out;
    // Once libftdi opens it, the same tree gives exit 0.
    setenv("QMR_DOCTOR_LIBFTDI", "ok", 1);
    EXPECT_EQ(run({"--json", "doctor"}, out), 0);
    EXPECT_NE(out.find("\"usable\":true"), std::string::npos) << out;
    unsetenv("QMR_DOCTOR_ROOT");
    unsetenv("QMR_DOCTOR_LIBFTDI");
}

}  // namespace
