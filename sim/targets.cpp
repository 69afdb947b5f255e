// The simulated unit's targets: a device operation starts on every unit
// position that holds one, runs for simulated time at the configured pace,
// and is reported through the progress query; the read-out.
#include <algorithm>
#include <cstring>

#include "sim/bytes.h"
#include "sim/device.h"
#include "wire/commands.h"
#include "wire/settings.h"

namespace qmr::sim {

using namespace qmr::wire::cmd;
namespace settings = qmr::wire::settings;

bool Device::targetCommand(const Frame& f)
{
    const auto& d = f.data;
    auto slotByte = [&](size_t k) -> int { return d.size() > k ? d[k] : -1; };
    switch (f.command) {
    case kProgress:
        // The gang box takes the queried position through index() of the first data byte, while a
        // single unit always answers for position 0.
        progress(config_.gang ? index(slotByte(0)) : 0, kProgress);
        break;
    case kErase:
    case kBlank:
    case kProgram:
    case kVerify:
    case kEpv:
    case kSecurity:
    case kDeviceChecksum:
    case kSignature:
    case kExpEpv:
        // Each of these starts on every present position through deviceOperation, which checks the
        // setting and the image first.
        deviceOperation(f);
        break;
    case kRead:
        readTarget(f);
        break;
    default: return false;
    }
    return true;
}

// ---- target operations -------------------------------------------------------------------
void Device::deviceOperation(const Frame& f)
{
    const std::vector<uint8_t>* rec = defaultRecord();
    uint8_t status = QMR_ST_OK;
    // The checks run in order: a default setting, then an image for the commands that write or
    // compare. The first failure sets the status, and then no position starts.
    if (!rec) status = QMR_ST_NO_DEFAULT;
    bool needsImage = f.command == kProgram || f.command == kVerify || f.command == kEpv || f.command == kExpEpv;
    if (status == QMR_ST_OK && needsImage && !store_.image) status = QMR_ST_NO_HEX;
    std::vector<uint8_t> flags(8, 0);
    if (status == QMR_ST_OK) {
        for (size_t i = 0; i < 8; ++i) {
            if (!present(i)) continue;
            startOperation(i, f.command, f);
            flags[i] = 1;
        }
    }
    // A single unit answers only the status. The gang box answers the status plus eight flags, 1
    // where an operation started, all zero on failure.
    if (!config_.gang) {
        answerStatus(f.command, status);
        return;
    }
    std::vector<uint8_t> a(9, 0);
    a[0] = status;
    if (status == QMR_ST_OK) std::copy(flags.begin(), flags.end(), a.begin() + 1);
    answer(f.command, a.data(), 9);
}

uint8_t Device::startOperation(size_t unit, uint8_t command, const Frame& f)
{
    Target& t = targets_[unit];
    // Needs a default record, which deviceOperation has already checked.
    const std::vector<uint8_t>& rec = *defaultRecord();
    // Both bounds are read as little-endian words, and the end is inclusive.
    uint32_t start = le32(&rec[settings::kRangeStart]);
    uint32_t end = le32(&rec[settings::kRangeEnd]);
    const uint16_t injected = t.injectedError;
    const bool wrongSignature = t.wrongSignature, securityRefused = t.securityRefused;
    // Resets the target but keeps its flash contents and security flags. The injected faults were
    // saved just above, so each applies to this one operation only and is then gone.
    t = Target{std::move(t.flash), t.securityFlags};
    t.running = true;
    t.startMs = now();
    switch (command) {
    case kEpv:
    // The EPV commands run as three phases, across which progress divides the simulated time.
    case kExpEpv: t.phases = {kErase, kProgram, kVerify}; break;
    default: t.phases = {command}; break;
    }
    // A bad range still starts the operation, with zero range and result QMR_TE_RANGE in the first
    // phase, and the start status is still OK.
    if (end < start || end >= kImageMax) {
        t.range = 0;
        t.result = QMR_TE_RANGE;
        t.failPhase = 0;
        return QMR_ST_OK;
    }
    // The range is end minus start, one less than the number of bytes covered; progress counts in
    // this unit.
    t.range = end - start;
    // Flash grows to cover end, with 0xFF for bytes never written.
    if (t.flash.size() < size_t(end) + 1) t.flash.resize(size_t(end) + 1, 0xFF);  // a fresh device is blank
    auto imageByte = [&](uint32_t a) -> uint8_t {
        const auto& im = store_.image->data;
        // Addresses past the image's data read as 0xFF, like blank flash.
        return a < im.size() ? im[a] : 0xFF;
    };
    std::vector<uint8_t> expected;
    // Only kProgram, kVerify, kEpv and kExpEpv use expected, and deviceOperation starts those only
    // when an image exists.
    if (store_.image) {
        expected.resize(size_t(end - start) + 1);
        for (uint32_t a = start; a <= end; ++a) expected[a - start] = imageByte(a);
        if (command == kExpEpv) {
            // The unit's serial number, high byte first, at the serial address.
            uint32_t address = f.data.size() >= 4 ? be32(&f.data[0]) : 0;
            uint8_t size = f.data.size() >= 5 ? f.data[4] : 0;
            // The gang box takes each position's number as its high and low word.
            uint64_t value = 0;
            // The gang box needs 69 bytes: a 5-byte header plus eight 8-byte numbers. A position's
            // high word is at 5+8·unit and its low word at 9+8·unit. A single unit takes one
            // 32-bit word at byte 5.
            if (config_.gang && f.data.size() >= 69)
                value = (uint64_t(be32(&f.data[5 + 8 * unit])) << 32) | be32(&f.data[9 + 8 * unit]);
            else if (!config_.gang && f.data.size() >= 9) value = be32(&f.data[5]);
            if (size > 8) size = 8;
            if (!config_.gang && size > 4) size = 4;
            // Writes the low `size` bytes of value, high byte first, and skips any outside the
            // range. For example, value 0x1234 with size 2 at address A puts 0x12 at A and 0x34 at
            // A+1.
            for (uint8_t k = 0; k < size; ++k) {
                uint32_t a = address + k;
                if (a >= start && a <= end) expected[a - start] = static_cast<uint8_t>(value >> (8 * (size - 1 - k)));
            }
        }
    }
    auto blank = [&]() {
        for (uint32_t a = start; a <= end; ++a)
            if (t.flash[a] != 0xFF) return false;
        return true;
    };
    auto erase = [&]() { std::fill(t.flash.begin() + start, t.flash.begin() + end + 1, 0xFF); };
    auto program = [&]() {
        // Programming without erasing can only clear bits, so kProgram over written flash may
        // later fail verify.
        for (uint32_t a = start; a <= end; ++a) t.flash[a] &= expected[a - start];  // flash only clears bits
    };
    auto verify = [&]() {
        for (uint32_t a = start; a <= end; ++a)
            if (t.flash[a] != expected[a - start]) return false;
        return true;
    };
    switch (command) {
    case kBlank:
        if (!blank()) t.result = QMR_TE_WRITTEN;
        break;
    case kErase: erase(); break;
    case kProgram: program(); break;
    case kVerify:
        if (!verify()) t.result = QMR_TE_VERIFY;
        break;
    case kEpv:
    case kExpEpv:
        erase();
        program();
        if (!verify()) {
            t.result = QMR_TE_VERIFY;
            t.failPhase = 2;
        }
        break;
    case kSecurity:
        // A refused operation also leaves t.security unset to 6.
        if (securityRefused) break;  // the flags stay as they were; the unit says so
        t.securityFlags = rec[settings::kSecurityFlags];
        t.security = 6;
        break;
    case kDeviceChecksum: {
        uint32_t sum = 0;
        // Sums the flash bytes in the range and keeps the low 16 bits, high byte first.
        for (uint32_t a = start; a <= end; ++a) sum += t.flash[a];
        t.checksum[0] = static_cast<uint8_t>(sum >> 8);
        t.checksum[1] = static_cast<uint8_t>(sum);
        break;
    }
    case kSignature:
        std::memcpy(t.signature, &rec[settings::kSignature], sizeof t.signature);
        if (wrongSignature) t.signature[0] ^= 0xFF;  // another device
        break;
    default: break;
    }
    if (injected) {
        // An injected error overrides the result and is reported in the last phase.
        t.result = injected;
        t.failPhase = t.phases.size() - 1;
    }
    // Keeps failPhase a valid index into phases for progress.
    if (t.result && t.failPhase >= t.phases.size()) t.failPhase = t.phases.size() - 1;
    return QMR_ST_OK;
}

// Progress answer: count, done flag, operation byte, security result,
// result code, device checksum, two reserved bytes, signature bytes.
void Device::progress(size_t unit, uint8_t command)
{
    Target& t = targets_[unit];
    std::vector<uint8_t> a;
    // Total bytes equal the range times the phases run up to the failing one. For example, an EPV
    // with range 999 that fails in verify (failPhase 2) gives 2997.
    uint64_t total = uint64_t(t.range) * (t.result ? t.failPhase + 1 : t.phases.size());
    uint64_t doneBytes = total;
    // A pace of 0 finishes at once. At 200 bytes per millisecond, 300 ms after the start has done
    // 60000 bytes.
    if (t.running && config_.paceBytesPerMs) doneBytes = std::min<uint64_t>(total, (now() - t.startMs) * config_.paceBytesPerMs);
    bool done = !t.running || doneBytes >= total;
    // The phase is the bytes done divided by the range, capped at the last phase, and count is the
    // bytes into that phase. For example, with a range of 1000 and 2500 done, the phase is 2 and
    // the count 500.
    size_t phase = t.phases.empty() ? 0 : std::min<size_t>(t.range ? doneBytes / t.range : 0, t.phases.size() - 1);
    uint32_t count = done ? t.range : static_cast<uint32_t>(doneBytes - uint64_t(phase) * t.range);
    // A finished operation that failed reports its failing phase rather than the last phase.
    if (done && t.result) phase = t.failPhase;
    putBe32(a, count);
    a.push_back(done ? 1 : 0);
    a.push_back(t.phases.empty() ? 0 : t.phases[phase]);
    a.push_back(done ? t.security : 0);
    putBe16(a, done ? t.result : 0);
    a.push_back(done ? t.checksum[0] : 0);
    a.push_back(done ? t.checksum[1] : 0);
    a.push_back(0);
    a.push_back(0);
    for (uint8_t s : t.signature) a.push_back(done ? s : 0);
    // The log counts each operation once: at its first done report while still running. Clearing
    // running below keeps later queries from counting it again. QMR_TE_ACK counts as OK.
    if (done && t.running) {
        // The unit's log: OK and NG counts, and the reasons of the last NGs.
        if (t.result == 0 || t.result == QMR_TE_ACK) {
            ++store_.okCount;
        } else {
            ++store_.ngCount;
            // Shifts the NG reasons one place, dropping the oldest, so the newest is always first.
            std::copy_backward(store_.ngList.begin(), store_.ngList.end() - 1, store_.ngList.end());
            store_.ngList[0] = t.result;
        }
        // The save's result is not reported; the answer stays the same.
        persist();
    }
    if (done) t.running = false;
    answer(command, a.data(), static_cast<uint16_t>(a.size()));
}

void Device::readTarget(const Frame& f)
{
    const std::vector<uint8_t>* rec = defaultRecord();
    if (!rec) {
        answerStatus(kRead, QMR_ST_NO_DEFAULT);
        return;
    }
    // Without a data byte, the gang box reads through index(1).
    size_t unit = config_.gang ? index(f.data.empty() ? 1 : f.data[0]) : 0;
    if (!present(unit)) {
        answerStatus(kRead, QMR_ST_UNCLEAR);
        return;
    }
    uint32_t start = le32(&(*rec)[settings::kRangeStart]);
    uint32_t end = le32(&(*rec)[settings::kRangeEnd]);
    if (end < start || end >= kImageMax) {
        answerStatus(kRead, QMR_ST_UNCLEAR);
        return;
    }
    Target& t = targets_[unit];
    if (t.flash.size() < size_t(end) + 1) t.flash.resize(size_t(end) + 1, 0xFF);
    answerStatus(kRead, QMR_ST_OK);
    // Sends the range in 512-byte blocks, with the last padded with 0xFF, and stops after the
    // block holding end. For example, a range of 0 to 1023 gives two blocks, and 0 to 1024 gives
    // three.
    for (uint32_t off = start; off <= end; off += 512) {
        std::vector<uint8_t> b(512, 0xFF);
        for (uint32_t k = 0; k < 512 && off + k <= end; ++k) b[k] = t.flash[off + k];
        answer(kRead, b.data(), 512);
        if (end - off < 512) break;
    }
    std::vector<uint8_t> last(512, 0);
    // The read closes with a kEnd answer of 512 zero bytes.
    answer(kEnd, last.data(), 512);
}

}  // namespace qmr::sim
