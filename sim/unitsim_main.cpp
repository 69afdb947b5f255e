// qm-unitsim: serves a simulated programmer unit (or, with --gang, a gang
// box) on a pseudo-terminal, so that QMR_LINK=tty:PATH reaches it through
// the library's real tty code.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <string>

#include "sim/device.h"
#include "sim/store.h"

namespace {

// Set by the handler; the main loop checks it at least every 200 ms.
volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Whether standard input is /dev/null (or closed): nothing will drive the simulator.
bool stdinIsNull()
{
    struct stat in {}, null {};
    // A failed fstat counts as no input.
    if (fstat(STDIN_FILENO, &in) != 0) return true;
    // Only a character device with /dev/null's device number counts; a file or pipe does not.
    return stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == null.st_rdev;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: qm-unitsim [options]\n"
                 "  Serves a simulated unit on a pseudo-terminal and prints its path.\n"
                 "  --gang              simulate the gang box instead of the single unit\n"
                 "  --units LIST        gang box positions holding a unit, e.g. 1,2,5 (default all)\n"
                 "  --version P=VER     firmware version word of position P, e.g. 3=0x0204\n"
                 "  --firmware VER      firmware version word of every unit (default 0x0205)\n"
                 "  --build N           firmware build number (default 258)\n"
                 "  --pace MODE         instant (default), realistic, or bytes per millisecond\n"
                 "  --store DIR         where the unit's store persists (default: QMR_SIM_DIR,\n"
                 "                      else the XDG state directory); --store '' keeps it in memory\n"
                 "  --serial TEXT       USB serial number the unit reports\n"
                 "  --link-file PATH    also write the pty path into PATH\n"
                 "\n"
                 "Control lines on standard input, each answered with one line:\n"
                 "  press               press the gang box's start button\n"
                 "  release             release it (before the box reported it)\n"
                 "  error P CODE        the next device operation fails on position P (1..8;\n"
                 "                      1 on the single unit) with target error CODE\n"
                 "  signature P         the next device operation on position P finds a device\n"
                 "                      whose signature is not the setting's\n"
                 "  security P          the next one on position P leaves the security flags unset\n"
                 "  status CMD CODE     the unit answers its next command CMD (e.g. 0x25) with\n"
                 "                      status CODE\n"
                 "  unplug [CMD [N]]    the unit is pulled off the USB cable (when it takes\n"
                 "                      its next command CMD, after N more)\n"
                 "  silence [CMD [N]]   the unit stops answering (at its next command CMD,\n"
                 "                      after N more); speak makes it answer again\n"
                 "  help                lists these\n"
                 "\n"
                 "It ends when its standard input ends (Ctrl-D, or the program feeding it\n"
                 "closes the pipe), or on SIGINT/SIGTERM; with standard input from /dev/null\n"
                 "it runs until a signal.\n");
}

bool parseNumber(const std::string& s, unsigned long max, unsigned long& out)
{
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hex and octal with a leading 0. The whole string must be consumed
    // and the value must not exceed max, and an empty string is refused.
    out = std::strtoul(s.c_str(), &end, 0);
    return !s.empty() && end && *end == 0 && errno == 0 && out <= max;
}

// One control line; the answer is one line.
std::string control(qmr::sim::Device& d, const std::string& line)
{
    char word[32] = {};
    char a[32] = {}, b[32] = {};
    // Reads up to three words of at most 31 characters each. A blank line gives n <= 0 and an
    // empty answer, which main does not print.
    int n = std::sscanf(line.c_str(), "%31s %31s %31s", word, a, b);
    if (n <= 0) return "";
    std::string w = word;
    unsigned long x = 0, y = 0;
    auto number = [](const char* t, unsigned long max, unsigned long& out) { return parseNumber(t, max, out); };
    // Each command matches only its exact number of words; any other count falls through to the
    // unknown-line answer.
    if (w == "press" && n == 1) {
        if (!d.config().gang) return "error: the single unit has no start button";
        if (d.buttonsMasked()) return "ignored: the start buttons are masked now";
        d.pressStartButton();
        return "pressed";
    }
    if (w == "release" && n == 1) {
        d.releaseStartButton();
        return "released";
    }
    if (w == "error" && n == 3) {
        unsigned long last = d.config().gang ? 8 : 1;
        // Positions count from 1: 1 to 8 on the gang box, only 1 on the single unit.
        if (!number(a, last, x) || x < 1) return "error: the position is 1.." + std::to_string(last);
        // Code 0 is refused, since progress treats a result of 0 as success.
        if (!number(b, 0xFFFF, y) || y == 0) return "error: the target error code is 1..65535";
        d.injectTargetError(int(x), uint16_t(y));
        return "the next operation on position " + std::to_string(x) + " fails with target error " + std::to_string(y);
    }
    if ((w == "signature" || w == "security") && n == 2) {
        unsigned long last = d.config().gang ? 8 : 1;
        if (!number(a, last, x) || x < 1) return "error: the position is 1.." + std::to_string(last);
        const bool signature = w == "signature";
        d.injectCheckFailure(int(x), signature ? qmr::sim::Device::Check::WrongSignature : qmr::sim::Device::Check::SecurityNotSet);
        return "the next operation on position " + std::to_string(x) +
               (signature ? " finds another device's signature" : " leaves the security flags unset");
    }
    if (w == "status" && n == 3) {
        if (!number(a, 0xFF, x)) return "error: the command is a byte, e.g. 0x25";
        if (!number(b, 0xFF, y)) return "error: the status is a byte";
        d.injectStatus(uint8_t(x), uint8_t(y));
        return "the next answer to command " + std::string(a) + " is status " + std::to_string(y);
    }
    if ((w == "unplug" || w == "silence") && n >= 1) {
        const bool unplug = w == "unplug";
        // With no arguments, the fault takes effect at once (after 0). Otherwise it waits for
        // command CMD, after N more of it when N is given and otherwise after 0.
        if (n == 1) {
            if (unplug) d.unplugAfter(0);
            else d.silenceAfter(0);
            return unplug ? "unplugged" : "silent";
        }
        if (!number(a, 0xFF, x)) return "error: the command is a byte, e.g. 0x20";
        // N may be up to 1000000.
        if (n == 3 && !number(b, 1000000, y)) return "error: the count is a number";
        d.faultOn(uint8_t(x), unplug ? qmr::sim::Device::Fault::Unplug : qmr::sim::Device::Fault::Silence, n == 3 ? y : 0);
        return std::string(unplug ? "unplugged" : "silent") + " when command " + a + " comes" +
               (n == 3 ? " after " + std::to_string(y) + " more" : std::string());
    }
    if (w == "speak" && n == 1) {
        d.speakAgain();
        return "answering again";
    }
    if (w == "help" && n == 1)
        return "commands: press, release, error P CODE, signature P, security P, status CMD CODE, unplug [CMD [N]], silence [CMD [N]], speak, help";
    return "error: unknown control line \"" + line + "\"; try help";
}

bool makeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    // Raw mode turns off echo, line editing and byte translation, so frames pass through the pty
    // unchanged.
    cfmakeraw(&t);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qmr::sim::Config config;
    // The store folder comes from defaultStoreDir unless --store sets it, and an empty --store
    // keeps the store in memory.
    config.storeDir = qmr::sim::defaultStoreDir();
    std::string linkFile;
    std::string units;
    auto bad = [](const std::string& what) {
        std::fprintf(stderr, "qm-unitsim: %s\n", what.c_str());
        usage();
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that takes a value, when given as the last argument, has none and is reported
        // as an unknown argument.
        bool hasValue = i + 1 < argc;
        unsigned long v = 0;
        if (a == "--gang") {
            config.gang = true;
        } else if (a == "--serial" && hasValue) {
            config.serial = argv[++i];
        } else if (a == "--link-file" && hasValue) {
            linkFile = argv[++i];
        } else if (a == "--store" && hasValue) {
            config.storeDir = argv[++i];
        } else if (a == "--units" && hasValue) {
            units = argv[++i];
        } else if (a == "--firmware" && hasValue) {
            // Capped at 0xFFFE because 0xFFFF marks an empty position.
            if (!parseNumber(argv[++i], 0xFFFE, v)) return bad("--firmware wants a version word such as 0x0120");
            // Fills all eight words, so a --firmware that comes after --version overwrites it;
            // options apply in order.
            config.versions.fill(static_cast<uint16_t>(v));
        } else if (a == "--version" && hasValue) {
            std::string pv = argv[++i];
            auto eq = pv.find('=');
            unsigned long pos = 0;
            // The position must be 1 to 8, and any 16-bit value is allowed, so 0xFFFF empties a
            // position.
            if (eq == std::string::npos || !parseNumber(pv.substr(0, eq), 8, pos) || pos < 1 ||
                !parseNumber(pv.substr(eq + 1), 0xFFFF, v))
                return bad("--version wants POSITION=VERSION, e.g. 3=0x0204");
            config.versions[pos - 1] = static_cast<uint16_t>(v);
        } else if (a == "--build" && hasValue) {
            if (!parseNumber(argv[++i], 0xFFFF, v)) return bad("--build wants a number up to 65535");
            config.build = static_cast<uint16_t>(v);
        } else if (a == "--pace" && hasValue) {
            std::string p = argv[++i];
            if (p == "instant") config.paceBytesPerMs = 0;
            else if (p == "realistic") config.paceBytesPerMs = 200;
            else if (parseNumber(p, 1u << 30, v)) config.paceBytesPerMs = static_cast<uint32_t>(v);
            else return bad("--pace wants instant, realistic or a number of bytes per millisecond");
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else {
            return bad("unknown argument " + a);
        }
    }
    // Applied after all options, so unlisted positions become empty whatever the order. For
    // example, 1,2,5 empties 3, 4, 6, 7 and 8. An empty item, as in 1,,2 or a trailing comma, is
    // refused.
    if (!units.empty()) {
        std::array<bool, 8> present{};
        size_t start = 0;
        while (start <= units.size()) {
            size_t comma = units.find(',', start);
            std::string item = units.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            unsigned long pos = 0;
            if (!parseNumber(item, 8, pos) || pos < 1) return bad("--units wants positions 1 to 8, e.g. 1,2,5");
            present[pos - 1] = true;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        for (size_t k = 0; k < 8; ++k)
            if (!present[k]) config.versions[k] = 0xFFFF;  // an empty position
    }

    // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("qm-unitsim: pseudo-terminal");
        return 1;
    }
    const char* name = ptsname(master);
    if (!name) {
        std::perror("qm-unitsim: ptsname");
        return 1;
    }
    // Copies the name at once, since ptsname returns a static buffer.
    std::string slavePath = name;
    // Hold the slave open (raw) so that the pty lives while the library
    // opens and closes it.
    int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || !makeRaw(slave)) {
        std::perror("qm-unitsim: slave");
        return 1;
    }
    makeRaw(master);

    // The path is the first line on standard output, before any control answer, so a driver can
    // read it first.
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);
    if (!linkFile.empty()) {
        // Writing to a temporary file and renaming it means a reader of PATH never sees a partial
        // line.
        std::string tmp = linkFile + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f || std::fprintf(f, "%s\n", slavePath.c_str()) < 0 || std::fclose(f) != 0 ||
            std::rename(tmp.c_str(), linkFile.c_str()) != 0) {
            std::perror("qm-unitsim: link file");
            return 1;
        }
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed output returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);  // in the background, reading the terminal fails instead of stopping it

    qmr::sim::Device device(config);
    uint8_t buf[4096];
    std::string pending;  // a control line not yet whole
    // Control lines come from standard input; when it ends (the program or
    // the person driving the simulator is gone), so does the simulator.
    // /dev/null is no controller: with it the simulator runs until a signal.
    bool controls = !stdinIsNull();
    while (!g_stop) {
        // poll ignores a negative descriptor, which is how standard input stops being watched once
        // controls is false.
        pollfd p[2] = {{master, POLLIN, 0}, {controls ? STDIN_FILENO : -1, POLLIN, 0}};
        // The 200 ms timeout rechecks g_stop while idle. A signal, handled without SA_RESTART,
        // also breaks poll with EINTR.
        int r = poll(p, 2, 200);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) continue;
        if (p[1].revents) {
            char in[512];
            ssize_t k = read(STDIN_FILENO, in, sizeof in);
            // End of input ends the simulator.
            if (k == 0) break;  // the controller closed it
            if (k < 0) {
                if (errno != EINTR && errno != EAGAIN) controls = false;  // a terminal it may not read (in the background)
            } else {
                pending.append(in, size_t(k));
                // More than 4096 bytes with no newline are thrown away.
                if (pending.size() > 4096) pending.clear();  // no line is that long
                size_t nl;
                while ((nl = pending.find('\n')) != std::string::npos) {
                    std::string line = pending.substr(0, nl);
                    pending.erase(0, nl + 1);
                    // Lines ending in CRLF are accepted.
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    std::string answer = control(device, line);
                    if (!answer.empty()) {
                        std::printf("%s\n", answer.c_str());
                        std::fflush(stdout);
                    }
                }
            }
        }
        // A hang-up or error still goes to read, so that a failure breaks the loop. EIO, which a
        // pty master gives while no slave is open, is retried.
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t k = read(master, buf, sizeof buf);
        if (k < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EIO) continue;
            break;
        }
        // Feeds the bytes to the device, then drains its answers until hostRead gives 0. Each
        // answer is written in full, and a write that fails drops the rest of that chunk.
        device.hostWrite(buf, static_cast<size_t>(k));
        while (size_t n = device.hostRead(buf, sizeof buf)) {
            size_t off = 0;
            while (off < n) {
                ssize_t w = write(master, buf + off, n - off);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                off += static_cast<size_t>(w);
            }
        }
    }
    // Closing the slave last keeps the pty alive for the library the whole time the simulator
    // runs.
    close(slave);
    close(master);
    return 0;
}
