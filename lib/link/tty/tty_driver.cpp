/*
 * Reaches units through Linux usb-serial tty devices. listTtyDevices scans sysfs for ttyUSBn
 * entries and walks up from each port to its USB interface and device to read the product, serial
 * and interface number. describeTty probes whether a device is in use. openTtyPort checks that the
 * node is a character device, opens it non-blocking, takes an exclusive flock and TIOCEXCL,
 * switches it to raw mode and lowers its latency. TtyPort waits with poll on both the device and a
 * wake-up pipe, so interrupt from another thread can end a blocked read or write.
 */
#include "link/tty/tty_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/platform.h"
#include "wire/inuse.h"

namespace qmr::link {

namespace {

std::string readAttr(const std::string& path)
{
    std::ifstream f(path);
    std::string s;
    // A missing or empty file gives an empty string; trailing newlines, carriage returns and
    // spaces are stripped.
    if (!f || !std::getline(f, s)) return {};
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string parentOf(const std::string& p)
{
    auto k = p.find_last_of('/');
    // "/x/y/z" gives "/x/y"; "/a" and a name without a slash both give "/".
    return k == std::string::npos || k == 0 ? std::string("/") : p.substr(0, k);
}

class TtyPort : public Port {
public:
    TtyPort(int fd, TtyDevice dev) : fd_(fd), dev_(std::move(dev))
    {
        // Without the pipe, interrupt only sets the flag, and waits poll the device alone.
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }
    ~TtyPort() override
    {
        // The lock is released before the close, so the tty reads as free.
        flock(fd_, LOCK_UN);
        ::close(fd_);
        if (wake_[0] >= 0) ::close(wake_[0]);
        if (wake_[1] >= 0) ::close(wake_[1]);
    }

    bool write(const uint8_t* data, uint32_t n, uint32_t& written, uint64_t deadline) override
    {
        written = 0;
        while (written < n) {
            if (interrupted()) return false;
            ssize_t k = ::write(fd_, data + written, n - written);
            if (k > 0) {
                written += static_cast<uint32_t>(k);
                continue;
            }
            // EAGAIN and EINTR wait for room to write; any other error fails.
            if (k < 0 && errno != EAGAIN && errno != EINTR) return false;
            // At the deadline, or on an interrupt, a partial write counts as success with its
            // count in written, while nothing written counts as failure.
            if (!waitFor(POLLOUT, deadline)) return written > 0;
        }
        return true;
    }

    bool read(uint8_t* data, uint32_t n, uint32_t& got, uint64_t deadline) override
    {
        got = 0;
        for (;;) {
            if (interrupted()) return false;
            ssize_t k = ::read(fd_, data, n);
            if (k > 0) {
                got = static_cast<uint32_t>(k);
                return true;
            }
            if (k == 0) return false;  // hang-up: the device is gone
            if (errno != EAGAIN && errno != EINTR) return false;
            // A wait that times out returns true with got 0, unless the wait ended because of an
            // interrupt.
            if (!waitFor(POLLIN, deadline)) return !interrupted();
        }
    }

    bool info(DeviceInfo& out) override
    {
        out = DeviceInfo{};
        std::strncpy(out.serial, dev_.serial.c_str(), sizeof out.serial - 1);
        std::strncpy(out.description, dev_.description.c_str(), sizeof out.description - 1);
        return true;
    }

    bool purgeReceive() override
    {
        // Let what is still on its way arrive, then drop it all.
        uint8_t sink[512];
        uint64_t end = platform::tickMs() + 200;
        for (;;) {
            uint32_t got = 0;
            // Reads until 20 ms pass with nothing, at most 200 ms in all; tcflush then drops
            // whatever is left in the kernel buffer.
            uint64_t quiet = std::min(end, platform::tickMs() + 20);
            if (!read(sink, sizeof sink, got, quiet) || got == 0) break;
        }
        return tcflush(fd_, TCIFLUSH) == 0;
    }

    void dropReceived() override { tcflush(fd_, TCIFLUSH); }

    void interrupt() override
    {
        stop_ = true;
        if (wake_[1] >= 0) {
            uint8_t b = 1;
            // A byte in the pipe makes any poll in waitFor return at once. The pipe is
            // non-blocking, so a full pipe cannot stall this call.
            [[maybe_unused]] ssize_t k = ::write(wake_[1], &b, 1);
        }
    }

private:
    bool interrupted() const { return stop_; }

    // Waits for the device or the wake-up pipe; false at the deadline.
    bool waitFor(short events, uint64_t deadline)
    {
        uint64_t now = platform::tickMs();
        if (now >= deadline) return false;
        pollfd p[2] = {{fd_, events, 0}, {wake_[0], POLLIN, 0}};
        uint64_t left = deadline - now;
        // The time-out is the number of ms left, capped at INT_MAX for poll.
        int r = ::poll(p, wake_[0] >= 0 ? 2 : 1, static_cast<int>(std::min<uint64_t>(left, INT_MAX)));
        if (r <= 0) return false;
        // A device error ends the wait. A hang-up does not, so the next read sees it as end of
        // file and fails.
        if (p[0].revents & (POLLERR | POLLNVAL)) return false;
        return !interrupted();
    }

    int fd_;
    TtyDevice dev_;
    // [0] is the read end, polled alongside the device; [1] is the write end used by interrupt.
    // Both are -1 when the pipe could not be made.
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
};

void lowerLatency(int fd, const TtyDevice& dev)
{
    // Best effort: the FTDI latency timer's 16 ms default caps request and
    // answer exchanges near 60 a second.
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) == 0) {
        // ASYNC_LOW_LATENCY asks the serial driver to pass received data on at once.
        ss.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &ss);
    }
    if (!dev.latencyTimer.empty()) {
        int lt = ::open(dev.latencyTimer.c_str(), O_WRONLY | O_CLOEXEC);
        if (lt >= 0) {
            // Writes 1 to the sysfs latency_timer; any failure is ignored.
            [[maybe_unused]] ssize_t k = ::write(lt, "1", 1);
            ::close(lt);
        }
    }
}

}  // namespace

std::vector<TtyDevice> listTtyDevices(const std::string& sysRoot, const std::string& devRoot)
{
    std::vector<std::pair<long, TtyDevice>> found;
    std::string classDir = sysRoot + "/class/tty";
    DIR* d = opendir(classDir.c_str());
    if (!d) return {};
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Keeps only "ttyUSB" followed by digits alone; "ttyUSB" by itself and names like
        // "ttyUSB1x" are skipped.
        if (name.rfind("ttyUSB", 0) != 0 || name.size() == 6) continue;
        char* end = nullptr;
        long number = std::strtol(name.c_str() + 6, &end, 10);
        if (!end || *end) continue;
        char real[PATH_MAX];
        std::string link = classDir + "/" + name + "/device";
        if (!realpath(link.c_str(), real)) continue;
        std::string port = real;              // the usb-serial port
        std::string iface = parentOf(port);   // the USB interface
        // The device link points to the usb-serial port. Its parent is the USB interface, and that
        // interface's parent is the USB device, which holds product, serial and bNumInterfaces.
        std::string usb = parentOf(iface);    // the USB device
        TtyDevice dev;
        dev.node = devRoot + "/" + name;
        dev.description = readAttr(usb + "/product");
        dev.serial = readAttr(usb + "/serial");
        std::string ifaces = readAttr(usb + "/bNumInterfaces");
        if (std::atoi(ifaces.c_str()) > 1) {
            // sysfs gives bInterfaceNumber in hexadecimal; interface 1 gets the suffix B, the same
            // naming as the libftdi backend.
            int number_in = static_cast<int>(std::strtol(readAttr(iface + "/bInterfaceNumber").c_str(), nullptr, 16));
            if (number_in >= 0 && number_in < 26) {
                dev.description += ' ';
                dev.description += static_cast<char>('A' + number_in);
            }
        }
        std::string lt = port + "/latency_timer";
        if (access(lt.c_str(), F_OK) == 0) dev.latencyTimer = lt;
        found.emplace_back(number, std::move(dev));
    }
    closedir(d);
    // Sorts by number, so ttyUSB2 comes before ttyUSB10 whatever the directory order.
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<TtyDevice> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

std::unique_ptr<Port> openTtyPort(const TtyDevice& dev, std::string& problem)
{
    // Only a character device can be the unit: a regular file or a disk
    // named here must never be written to.
    struct stat st;
    // A node that does not exist passes this check and then fails in open with its errno.
    if (stat(dev.node.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        problem = "\"" + dev.node + "\" is not a terminal or character device";
        return nullptr;
    }
    int fd = ::open(dev.node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))) {
        ::close(fd);  // replaced between the check and the open
        problem = "\"" + dev.node + "\" is not a terminal or character device";
        return nullptr;
    }
    if (fd < 0) {
        int err = errno;
        problem = "\"" + dev.node + "\": " + std::strerror(err);
        if (err == EACCES || err == EPERM)
            problem += " (add your user to the dialout group, or install the udev rules "
                       "from contrib/ and plug the unit in again)";
        return nullptr;
    }
    // A non-blocking exclusive flock fails at once when another process holds the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        problem = "\"" + dev.node + "\": in use by another program";
        ::close(fd);
        return nullptr;
    }
    // TIOCEXCL makes later opens by non-root processes fail with EBUSY, which describeTty reports
    // as in use.
    ioctl(fd, TIOCEXCL);
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // Raw 8-bit mode, with modem lines ignored and neither hardware nor software flow control.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    lowerLatency(fd, dev);
    // Flushes both directions, so nothing from before this open is read or sent.
    tcflush(fd, TCIOFLUSH);
    return std::make_unique<TtyPort>(fd, dev);
}

Listed describeTty(const TtyDevice& d)
{
    Listed l{d.description, d.serial, d.node, -1};
    int fd = ::open(d.node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // EBUSY means another holder set TIOCEXCL; any other error leaves the state unknown (-1).
        if (errno == EBUSY) l.inUse = 1;  // held exclusively
        return l;
    }
    ::close(fd);
    // The library holds its tty with a lock as well as exclusively (root
    // opens an exclusive tty all the same).
    l.inUse = wire::fileLocked(d.node) ? 1 : 0;
    return l;
}

TtyPathDriver::TtyPathDriver(std::string path, std::string description)
{
    device_.node = std::move(path);
    device_.description = std::move(description);
    auto k = device_.node.find_last_of('/');
    // The serial is the node's last path component cut to 15 characters so it fits DeviceInfo; for
    // example, /dev/ttyUSB0 gives ttyUSB0.
    device_.serial = device_.node.substr(k == std::string::npos ? 0 : k + 1).substr(0, 15);
}

}  // namespace qmr::link
