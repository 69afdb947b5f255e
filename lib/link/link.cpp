/*
 * Keeps open links in a process-wide handle table and builds the frame exchanges on top of them.
 * openLink picks a driver, chooses the unit by its description and an optional QMR_UNIT serial,
 * and stores the opened port under a new handle in ctx->link. Every other operation looks the
 * handle up under the table's mutex and works on a shared_ptr copy, so closing from another thread
 * cannot free a port still in use. The readers read the announced length from the three-byte
 * header, then read or drain the rest, so no bytes of one answer are left for the next.
 */
#include "link/link.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/platform.h"
#include "wire/units.h"

namespace qmr::link {

using wire::buildFrame;
using wire::kBlockFrame;
using wire::kFrameOverhead;

namespace {

// Open ports by handle.  The worker uses a port; closing from another thread
// interrupts it first, so the handle table holds shared ownership.
struct OpenPort {
    std::shared_ptr<Port> port;
    int timeoutMs = 5000;  // read time-out, taken once when the link opens
};
struct PortTable {
    std::mutex mutex;
    std::map<int32_t, OpenPort> ports;
    int32_t next = 1;
};
PortTable& table()
{
    static PortTable t;
    return t;
}

OpenPort openPort(int32_t handle)
{
    // -1 is a context without a link. An unknown handle also gives an empty entry, whose null port
    // callers treat as a closed link.
    if (handle == -1) return {};
    auto& t = table();
    std::lock_guard<std::mutex> g(t.mutex);
    auto it = t.ports.find(handle);
    return it == t.ports.end() ? OpenPort{} : it->second;
}

std::shared_ptr<Port> portOf(int32_t handle) { return openPort(handle).port; }

int32_t addPort(std::unique_ptr<Port> p)
{
    auto& t = table();
    std::lock_guard<std::mutex> g(t.mutex);
    int32_t h = t.next++;
    // Handles stay positive, since -1 marks a context with no link.
    if (t.next <= 0) t.next = 1;
    // The read time-out is taken from the environment once, here, so a change to
    // QMR_READ_TIMEOUT_MS affects only links opened later.
    t.ports[h] = OpenPort{std::shared_ptr<Port>(std::move(p)), readTimeoutMs()};
    return h;
}

void removePort(int32_t handle)
{
    std::shared_ptr<Port> p;
    {
        auto& t = table();
        std::lock_guard<std::mutex> g(t.mutex);
        auto it = t.ports.find(handle);
        if (it == t.ports.end()) return;
        // The table's share is moved out under the lock and dropped after the lock is released, so
        // a port's destructor never runs while the mutex is held.
        p = std::move(it->second.port);
        t.ports.erase(it);
    }
    // The port closes when its last user lets go of it.
}

}  // namespace

int readTimeoutMs()
{
    const char* s = std::getenv("QMR_READ_TIMEOUT_MS");
    if (s && *s) {
        char* end = nullptr;
        long v = std::strtol(s, &end, 10);
        // Only a whole decimal number from 1 to 600000 is accepted; anything else, such as "5s" or
        // 0, gives 5000.
        if (end && *end == 0 && v > 0 && v <= 600000) return static_cast<int>(v);
    }
    return 5000;
}

bool openLinkWith(FlshContext* ctx, Driver& driver)
{
    ctx->link = -1;
    ctx->link2 = -1;
    // QMR_UNIT names the unit by its USB serial number; without it there
    // must be only one unit of this build's kind: two are never guessed between.
    const char* chosen = std::getenv("QMR_UNIT");
    const std::string serial = chosen ? chosen : "";
    const std::vector<Listed> devices = driver.list();
    const char* wanted = unitDescription();
    std::vector<uint32_t> candidates;
    std::vector<std::string> serials;
    for (uint32_t i = 0; i < devices.size(); ++i) {
        const Listed& d = devices[i];
        // Compares only the first kDescriptionMatch characters, ignoring case.
        if (strncasecmp(d.description.c_str(), wanted, wire::kDescriptionMatch) != 0) continue;
        if (!serial.empty() && d.serial != serial) continue;
        candidates.push_back(i);
        // Each serial is collected once, so entries sharing a serial count as one unit, while
        // separate serials count as separate units.
        if (std::find(serials.begin(), serials.end(), d.serial) == serials.end()) serials.push_back(d.serial);
    }
    // Without QMR_UNIT, more than one distinct serial clears the candidates, so nothing is opened
    // and the call fails.
    if (serial.empty() && serials.size() > 1) {
        std::string list;
        for (const std::string& s : serials) list += (list.empty() ? "" : ", ") + s;
        std::fprintf(stderr, "qmr: %zu units of this kind are attached (%s): choose one with QMR_UNIT=SERIAL\n",
                     serials.size(), list.c_str());
        candidates.clear();
    }
    // Tries the candidates in list order and keeps the first that opens; each failure's reason is
    // printed before the next is tried.
    for (uint32_t i : candidates) {
        std::string problem;
        auto port = driver.open(i, problem);
        if (port) {
            ctx->link = addPort(std::move(port));
            break;
        }
        if (!problem.empty()) std::fprintf(stderr, "qmr: %s\n", problem.c_str());
    }
    if (ctx->link == -1) {
        // Resets both handles, so the context reads as closed.
        closeLink(ctx);
        return false;
    }
    return true;
}

bool openLink(FlshContext* ctx)
{
    std::string error;
    auto driver = currentDriver(error);
    if (!driver) {
        std::fprintf(stderr, "qmr: %s\n", error.c_str());
        ctx->link = ctx->link2 = -1;
        return false;
    }
    return openLinkWith(ctx, *driver);
}

void closeLink(FlshContext* ctx)
{
    if (ctx->link != -1) removePort(ctx->link);
    // link2 is removed only when it is a separate handle, so the same port is never removed twice.
    if (ctx->link2 != -1 && ctx->link2 != ctx->link) removePort(ctx->link2);
    ctx->link = -1;
    ctx->link2 = -1;
}

void interruptLink(FlshContext* ctx)
{
    if (auto p = portOf(ctx->link)) p->interrupt();
}

bool isOpen(const FlshContext* ctx) { return ctx->link != -1; }

bool readDeviceInfo(FlshContext* ctx)
{
    auto p = portOf(ctx->link);
    if (!p) return false;
    DeviceInfo info;
    if (!p->info(info)) return false;
    std::memcpy(ctx->usbSerial, info.serial, sizeof ctx->usbSerial);
    return true;
}

void purgeReceive(FlshContext* ctx)
{
    // The abort path purges link2; only link is ever opened, so fall back to it.
    auto p = portOf(ctx->link2 != -1 ? ctx->link2 : ctx->link);
    if (p) p->purgeReceive();
}

void dropReceived(FlshContext* ctx)
{
    if (auto p = portOf(ctx->link)) p->dropReceived();
}

int send(FlshContext* ctx, const uint8_t* data, uint32_t n)
{
    OpenPort open = openPort(ctx->link);
    const auto& p = open.port;
    if (!p) return QMR_E_LINK;
    uint32_t written = 0;
    uint64_t deadline = platform::tickMs() + static_cast<uint64_t>(open.timeoutMs);
    if (!p->write(data, n, written, deadline)) return QMR_E_LINK;
    return written == n ? 0 : QMR_E_SHORTWRITE;
}

int receive(FlshContext* ctx, uint8_t* data, uint32_t n)
{
    OpenPort open = openPort(ctx->link);
    const auto& p = open.port;
    if (!p) return QMR_E_READ;
    uint64_t deadline = platform::tickMs() + static_cast<uint64_t>(open.timeoutMs);
    uint32_t have = 0;
    // One deadline covers all the reads. Partial reads add up, and a read that returns nothing
    // after the deadline ends the loop with a short read.
    while (have < n) {
        uint32_t got = 0;
        if (!p->read(data + have, n - have, got, deadline)) return QMR_E_READ;
        have += got;
        if (got == 0 && platform::tickMs() >= deadline) break;
    }
    return have == n ? 0 : QMR_E_SHORTREAD;
}

int sendCommand(FlshContext* ctx, uint8_t command, const uint8_t* data, uint16_t n)
{
    uint8_t small[kFrameOverhead + 64];
    // Frames of up to 64 data bytes are built on the stack; larger ones use a heap buffer of n
    // plus the frame overhead.
    if (n <= 64) return send(ctx, small, static_cast<uint32_t>(buildFrame(command, data, n, small)));
    std::unique_ptr<uint8_t[]> big(new uint8_t[n + kFrameOverhead]);
    return send(ctx, big.get(), static_cast<uint32_t>(buildFrame(command, data, n, big.get())));
}

int sendBare(FlshContext* ctx, uint8_t command) { return send(ctx, &command, 1); }

int endCode(const FlshContext* ctx, int rc)
{
    if (rc != kRefused) return rc;
    // A refusal becomes the unit's status, except that status 1 becomes the short-read code.
    return ctx->lastStatus == 1 ? QMR_E_SHORTREAD : ctx->lastStatus;
}

namespace {

// Reads and drops n bytes (an answer that is not the one expected).
void drain(FlshContext* ctx, uint32_t n)
{
    uint8_t sink[kBlockFrame];
    while (n) {
        // Reads in chunks of at most one block frame and stops at the first failed receive,
        // leaving the rest unread.
        uint32_t k = n < sizeof sink ? n : static_cast<uint32_t>(sizeof sink);
        if (receive(ctx, sink, k)) return;
        n -= k;
    }
}


// The rest of a status answer after its header: the status, kept in lastStatus.
int readStatusRest(FlshContext* ctx, uint8_t& status)
{
    uint8_t rest[3];
    int rc = receive(ctx, rest, sizeof rest);
    if (rc) return rc;
    // Of the three bytes after the header, only the first, the status, is kept.
    status = rest[0];
    ctx->lastStatus = status;
    return 0;
}

}  // namespace

int readStatus(FlshContext* ctx, uint8_t& status)
{
    uint8_t head[3];
    int rc = receive(ctx, head, sizeof head);
    if (rc) return rc;
    uint16_t len = wire::announcedLength(head);
    // A status answer announces length 1. Any other length is read away together with its two
    // trailing CRC bytes and reported as a short read.
    if (len != 1) {
        drain(ctx, len + 2u);
        return QMR_E_SHORTREAD;
    }
    return readStatusRest(ctx, status);
}

int readFixed(FlshContext* ctx, uint8_t* frame, uint32_t n)
{
    if (n < kFrameOverhead) return QMR_E_SHORTREAD;
    int rc = receive(ctx, frame, 3);
    if (rc) return rc;
    uint16_t len = wire::announcedLength(frame);
    // For example, n 13 expects length 8. The header is already in frame, so the 8 data bytes and
    // 2 CRC bytes are read after it.
    if (len == n - kFrameOverhead) return receive(ctx, frame + 3, len + 2u);
    // A length-1 answer is a status arriving in place of the expected answer: the status is
    // recorded and kRefused is returned.
    if (len == 1) {
        uint8_t status = 0;
        rc = readStatusRest(ctx, status);
        return rc ? rc : kRefused;
    }
    drain(ctx, len + 2u);
    return QMR_E_SHORTREAD;
}

int readVariable(FlshContext* ctx, uint8_t* data, uint32_t capacity, VariableAnswer& out)
{
    out = VariableAnswer{};
    uint8_t head[3];
    int rc = receive(ctx, head, sizeof head);
    if (rc) return rc;
    uint16_t len = wire::announcedLength(head);
    if (len == 1) {
        rc = readStatusRest(ctx, out.status);
        if (rc) return rc;
        out.isStatus = true;
        return 0;
    }
    if (len > capacity) {
        // Never let the unit's length field size a copy: read the answer
        // away so the link stays in step, and fail the command.
        drain(ctx, len + 2u);
        // After the drain, anything still arriving is purged as well.
        purgeReceive(ctx);
        return QMR_E_SHORTREAD;
    }
    if (len) {
        rc = receive(ctx, data, len);
        if (rc) return rc;
    }
    // The CRC bytes are read to keep the link in step; they are not checked here.
    uint8_t crc[2];
    rc = receive(ctx, crc, sizeof crc);
    if (rc) return rc;
    out.length = len;
    return 0;
}

}  // namespace qmr::link
