// The tty backend: enumeration over a fake sysfs tree, and the whole library
// against qm-unitsim over a pseudo-terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "link/link.h"
#include "link/tty/tty_driver.h"
#include "support.h"

namespace fs = std::filesystem;
using namespace qmr::link;

namespace {

using qmrtest::TempDir;

// Creates the parent directories first, so deep sysfs-like paths can be written in one call. A
// newline is added after the text, as sysfs attribute files end with one.
void write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

// A USB device with one tty per interface under root.
void addUsbTty(const fs::path& root, const std::string& usb, const std::string& product,
               const std::string& serial, int interfaces, int iface, const std::string& tty)
{
    // Lays out a sysfs-like tree. The USB device directory holds product, serial and
    // bNumInterfaces. The interface directory "<usb>:1.<iface>" holds bInterfaceNumber, the tty
    // directory under it holds latency_timer, and class/tty/<tty>/device links back to that tty
    // directory.
    fs::path dev = root / "devices/pci0000:00/usb1" / usb;
    write(dev / "product", product);
    write(dev / "serial", serial);
    // The leading blank here and the leading zero below copy how sysfs formats these numbers, so
    // the enumeration has to read them as numbers, not compare them as text.
    write(dev / "bNumInterfaces", " " + std::to_string(interfaces));
    fs::path in = dev / (usb + ":1." + std::to_string(iface));
    write(in / "bInterfaceNumber", "0" + std::to_string(iface));
    fs::path port = in / tty;
    write(port / "latency_timer", "16");
    fs::create_directories(root / "class/tty" / tty);
    fs::create_directory_symlink(port, root / "class/tty" / tty / "device");
}

TEST(TtyEnumeration, ListsUsbTtysInNumberOrderWithInterfaceLetters)
{
    TempDir t;
    // Devices are added out of order, so the list must come out sorted by the number in the node
    // name: ttyUSB0, 1, 2, 10. Sorted as strings, ttyUSB10 would come before ttyUSB2.
    addUsbTty(t.path, "1-4", "Brennagrove Quillmarker-01", "QM123456", 1, 0, "ttyUSB10");
    // Both interfaces of one two-interface device share a product name. The expected descriptions
    // add A for interface 0 and B for interface 1, while one-interface devices get no letter.
    addUsbTty(t.path, "1-1", "Dual RS232-HS", "FT0001", 2, 1, "ttyUSB1");
    addUsbTty(t.path, "1-1", "Dual RS232-HS", "FT0001", 2, 0, "ttyUSB0");
    addUsbTty(t.path, "1-2", "Brennagrove Quill GANG-01", "QG000042", 1, 0, "ttyUSB2");
    fs::create_directories(t.path / "class/tty/ttyS0");  // not a USB serial device
    auto list = listTtyDevices(t.path.string(), "/dev");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].node, "/dev/ttyUSB0");
    EXPECT_EQ(list[0].description, "Dual RS232-HS A");
    EXPECT_EQ(list[1].description, "Dual RS232-HS B");
    EXPECT_EQ(list[2].node, "/dev/ttyUSB2");
    EXPECT_EQ(list[2].description, "Brennagrove Quill GANG-01");
    EXPECT_EQ(list[2].serial, "QG000042");
    EXPECT_EQ(list[3].node, "/dev/ttyUSB10");
    EXPECT_EQ(list[3].description, "Brennagrove Quillmarker-01");
    // Comes from the latency_timer file written as "16" beside the tty.
    EXPECT_FALSE(list[3].latencyTimer.empty());
}

TEST(TtyEnumeration, MissingTreeListsNothingAndUnopenableNodeSaysWhy)
{
    // A sysfs root that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(listTtyDevices("/nonexistent-sysfs", "/dev").empty());
    TtyDevice d;
    d.node = "/nonexistent-dev/ttyUSB0";
    std::string problem;
    // A failed open returns null and leaves a text in problem that names the node.
    EXPECT_EQ(openTtyPort(d, problem), nullptr);
    EXPECT_NE(problem.find("ttyUSB0"), std::string::npos);
}

// qm-unitsim serving a pseudo-terminal for the length of a test, with its
// control lines on a pipe.
class UnitSim {
public:
    // Runs the simulator as a child process. One pipe feeds control lines to its standard input,
    // and another brings its standard output back as answers_. The parent then waits up to 500 ×
    // 10 ms, 5 s, for the link file and reads the pty path from it.
    explicit UnitSim(bool gang)
    {
        linkFile_ = dir_.path / "link";
        int in[2], out[2];
        // If a pipe cannot be made, no child starts and path stays empty, which every test catches
        // with ASSERT_FALSE(sim.path.empty()).
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const char* argv[] = {QM_UNITSIM, gang ? "--gang" : "--serial", gang ? "--serial" : "PTYSIM01",
                                  gang ? "PTYSIM01" : "--link-file", gang ? "--link-file" : linkFile_.c_str(),
                                  gang ? linkFile_.c_str() : nullptr, nullptr};
            // Once the pipe ends are moved to descriptors 0 and 1, the child closes the parent's
            // ends. Its standard input can then reach end of file once the parent closes control_.
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execv(QM_UNITSIM, const_cast<char* const*>(argv));
            // Only reached if execv fails. _exit leaves the forked copy without running the test
            // process's exit handlers.
            _exit(127);
        }
        // The parent drops the child's ends. Otherwise its own open copy of the write end would
        // keep the child's standard input from ever ending.
        close(in[0]);
        close(out[1]);
        control_ = in[1];
        answers_ = fdopen(out[0], "r");
        for (int i = 0; i < 500 && !fs::exists(linkFile_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If the link file never appeared, the read fails and path stays empty.
        std::ifstream(linkFile_) >> path;
        char first[256];
        // The first output line is consumed here, so each later control() call reads the answer to
        // its own line.
        if (answers_) std::fgets(first, sizeof first, answers_);  // the pty's path
    }
    ~UnitSim()
    {
        // Closes the control pipe first, then stops the child and reaps it with waitpid.
        // endsWhenControlsClose sets pid_ to -1 once it has reaped the child, so it is not killed
        // or waited for twice.
        if (control_ >= 0) close(control_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (answers_) std::fclose(answers_);
    }
    // Sends a control line and returns the one-line answer.
    std::string control(const std::string& line)
    {
        std::string l = line + "\n";
        // A write that fails or falls short gives a marker string instead of waiting for an answer
        // that will not come.
        if (::write(control_, l.data(), l.size()) != ssize_t(l.size())) return "(not sent)";
        char answer[256] = {};
        if (!answers_ || !std::fgets(answer, sizeof answer, answers_)) return "(no answer)";
        std::string a = answer;
        // The newline fgets keeps is stripped so answers compare equal to plain text.
        if (!a.empty() && a.back() == '\n') a.pop_back();
        return a;
    }
    // Closes the control pipe; whether the program then ends within ms.
    bool endsWhenControlsClose(int ms)
    {
        close(control_);
        // Set to -1 so the destructor does not close the descriptor a second time.
        control_ = -1;
        // Polls every 10 ms without blocking. It counts as success only if the program exits
        // normally with status 0. On time-out the child is left for the destructor to kill.
        for (int waited = 0; waited < ms; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The pty's device path, read from the link file. It is empty when the simulator did not
    // start.
    std::string path;

private:
    TempDir dir_;
    fs::path linkFile_;
    pid_t pid_ = -1;
    int control_ = -1;
    FILE* answers_ = nullptr;
};

using qmrtest::kGang;

TEST(TtyLink, QmUnitsimEndsWhenItsControlsClose)
{
    UnitSim sim(kGang);
    ASSERT_FALSE(sim.path.empty());
    // Any non-empty answer shows the simulator reads control lines from its standard input.
    EXPECT_EQ(sim.control("help").empty(), false);
    EXPECT_TRUE(sim.endsWhenControlsClose(5000));
}

TEST(TtyLink, WholeLibraryAgainstQmUnitsimOverAPty)
{
    UnitSim sim(kGang);
    ASSERT_FALSE(sim.path.empty());
    // QMR_LINK picks the link the library opens, here the pty behind a "tty:" prefix. It is set
    // back to "sim" at the end for the tests that follow.
    std::string link = "tty:" + sim.path;
    setenv("QMR_LINK", link.c_str(), 1);
    {
        // The session is scoped so it is closed before the link setting is restored.
        qmrtest::Session s;
        ASSERT_TRUE(s.reset());
        auto recs = s.initialize();
        EXPECT_STREQ(recs.back().text, "Initialization Completion");
        QMRGetDeviceInfo(s.ctx, 0);
        QMRFlshAbort(s.ctx, nullptr);  // its record follows the silent success
        EXPECT_STREQ(s.next().text, "ABORT ok.");
        // The device node names the unit when it is not a USB device.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.ctx->usbSerial)).substr(0, 3),
                  fs::path(sim.path).filename().string().substr(0, 3));
    }
    setenv("QMR_LINK", "sim", 1);
}

TEST(TtyLink, QmUnitsimTakesControlLinesOnItsStandardInput)
{
    UnitSim sim(kGang);
    ASSERT_FALSE(sim.path.empty());
    EXPECT_EQ(sim.control("status 0x10 27"), "the next answer to command 0x10 is status 27");
    EXPECT_EQ(sim.control("error 9 15").rfind("error: the position", 0), 0u);
    EXPECT_EQ(sim.control("nonsense").rfind("error: unknown control line", 0), 0u);
    if (kGang) EXPECT_EQ(sim.control("press"), "ignored: the start buttons are masked now");  // until a setting and an image are there
    else EXPECT_EQ(sim.control("press"), "error: the single unit has no start button");
    // Opens the given pty path directly, without enumeration, under the unit's description.
    TtyPathDriver driver(sim.path, unitDescription());
    // The context is zero-filled with calloc, released with free after closeLink, and never
    // constructed or destroyed as a C++ object.
    auto* ctx = static_cast<FlshContext*>(std::calloc(1, sizeof(FlshContext)));
    ASSERT_TRUE(openLinkWith(ctx, driver));
    ASSERT_EQ(sendCommand(ctx, 0x10), 0);
    uint8_t st = 0;
    EXPECT_EQ(readStatus(ctx, st), 0);
    EXPECT_EQ(st, 27);  // the injected status came over the pty
    // After "unplug" the simulator stops answering, so the following status read must fail.
    EXPECT_EQ(sim.control("unplug"), "unplugged");
    sendCommand(ctx, 0x10);
    EXPECT_NE(readStatus(ctx, st), 0);  // nothing answers any more
    closeLink(ctx);
    std::free(ctx);
}

TEST(TtyLink, EnumeratedNodeOpensAndSecondOpenIsRefused)
{
    UnitSim sim(kGang);
    ASSERT_FALSE(sim.path.empty());
    TempDir t;
    // A fake sysfs entry names ttyUSB0 with the unit's description and serial, and dev/ttyUSB0 is
    // a link to the pty. TtyDriver therefore finds and opens the simulator through the normal
    // enumeration path.
    addUsbTty(t.path / "sys", "1-3", unitDescription(), "PTYSIM01", 1, 0, "ttyUSB0");
    fs::create_directories(t.path / "dev");
    fs::create_symlink(sim.path, t.path / "dev/ttyUSB0");
    TtyDriver driver((t.path / "sys").string(), (t.path / "dev").string());
    auto* ctx = static_cast<FlshContext*>(std::calloc(1, sizeof(FlshContext)));
    ASSERT_TRUE(openLinkWith(ctx, driver));
    ASSERT_TRUE(readDeviceInfo(ctx));
    // The serial comes back from the unit and matches the one the simulator was started with.
    EXPECT_STREQ(reinterpret_cast<const char*>(ctx->usbSerial), "PTYSIM01");
    // A status exchange over the real tty code.
    ASSERT_EQ(sendCommand(ctx, 0x10), 0);
    uint8_t st = 0;
    EXPECT_EQ(readStatus(ctx, st), 0);
    EXPECT_EQ(st, 1);
    // The unit is held exclusively while open.
    std::string problem;
    // A second open of the same enumerated node, while ctx still holds it, must fail with a
    // problem text containing "in use".
    EXPECT_EQ(openTtyPort(listTtyDevices((t.path / "sys").string(), (t.path / "dev").string())[0], problem),
              nullptr);
    EXPECT_NE(problem.find("in use"), std::string::npos);
    closeLink(ctx);
    std::free(ctx);
}

TEST(TtyLink, AWriteToAUnitThatStoppedReadingEndsWithTheReadTimeOut)
{
    // The pty's other side never reads: its buffer fills and writes block.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    TtyPathDriver driver(ptsname(master), unitDescription());
    auto* ctx = static_cast<FlshContext*>(std::calloc(1, sizeof(FlshContext)));
    ASSERT_TRUE(openLinkWith(ctx, driver));  // the tests' time-out: 300 ms
    // One mebibyte of 0x55 bytes is far more than the pty buffer holds, so the send cannot finish.
    std::vector<uint8_t> big(1 << 20, 0x55);
    auto t0 = std::chrono::steady_clock::now();
    int rc = send(ctx, big.data(), static_cast<uint32_t>(big.size()));
    auto took = std::chrono::steady_clock::now() - t0;
    // Either outcome ends the send. The check that matters is how long the send took.
    EXPECT_TRUE(rc == QMR_E_SHORTWRITE || rc == QMR_E_LINK) << rc;
    EXPECT_LT(took, std::chrono::seconds(3));  // not the fixed 5 s of old
    closeLink(ctx);
    std::free(ctx);
    ::close(master);
}

// A "tty:" path that is a regular file, a FIFO, a directory, empty, or carries a trailing blank
// fails the open with QMR_E_NOTFOUND. The message quotes the path as given, and the regular file's
// bytes stay untouched.
TEST(TtyLink, APathThatIsNoCharacterDeviceIsNeverWrittenAndFailsWith32)
{
    TempDir t;
    const std::string content = "precious bytes";
    std::string file = t.file("image.bin", content);
    std::string fifo = (t.path / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string link;
        std::string named;  // what the message names, quoted
    };
    const Case cases[] = {
        {"tty:" + file, "\"" + file + "\""},
        {"tty:" + fifo, "\"" + fifo + "\""},
        {"tty:" + t.path.string(), "\"" + t.path.string() + "\""},
        {"tty:", "\"tty:\""},
        {"tty:/dev/null ", "\"/dev/null \""},  // a trailing blank stays visible
    };
    for (const auto& c : cases) {
        // Set before each Session is built, so the open during the reset reads this case's
        // setting.
        setenv("QMR_LINK", c.link.c_str(), 1);
        testing::internal::CaptureStderr();
        int code = 0;
        {
            qmrtest::Session s;
            ResetParams p{};
            QMRFlshReset(s.ctx, &p, 0);
            // The reset's record carries the open failure code.
            code = s.next().code;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, QMR_E_NOTFOUND) << c.link;
        EXPECT_NE(err.find(c.named), std::string::npos) << c.link << ": " << err;
    }
    setenv("QMR_LINK", "sim", 1);
    // Read back after every case has run: the file must still hold exactly its original bytes.
    std::ifstream in(file, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, content);
}

}  // namespace
