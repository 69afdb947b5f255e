// The simulated unit's byte stream: frames parsed as they arrive, answers
// queued, the control interface's faults and injections, and the dispatch of
// each command to the store (storecommands.cpp) or the targets (targets.cpp).
#include "sim/device.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "sim/bytes.h"
#include "wire/commands.h"
#include "wire/crc16.h"
#include "wire/frame.h"
#include "wire/units.h"

namespace qmr::sim {

using namespace qmr::wire::cmd;

const char* singleDescription() { return wire::kSingleUnitDescription; }
const char* gangDescription() { return wire::kGangBoxDescription; }

// The gang box gets 8 settings slots and the single unit 50, as slots() also says. Any load result
// other than Damaged keeps what was loaded; only a damaged store is moved aside.
Device::Device(Config config) : config_(std::move(config)), store_(config_.gang ? 8 : 50)
{
    if (config_.storeDir.empty()) return;
    std::string why;
    if (store_.load(storePath(), &why) != Store::Loaded::Damaged) return;
    // Never overwrite a store that could not be read: keep it aside.
    std::string aside;
    // Tries .damaged, then .damaged.1 up to .damaged.99, taking the first name that does not exist
    // yet (lstat fails) and to which the rename succeeds.
    for (int i = 0; i < 100 && aside.empty(); ++i) {
        std::string name = storePath() + ".damaged" + (i ? "." + std::to_string(i) : std::string());
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 && std::rename(storePath().c_str(), name.c_str()) == 0) aside = name;
    }
    if (aside.empty()) {
        // With the damaged file still in place, persist never saves over it and rolls back every
        // change.
        storeBlocked_ = true;
        std::fprintf(stderr, "simulated unit: the store %s cannot be loaded (%s) nor kept aside; "
                     "the unit keeps nothing until it is moved away\n", storePath().c_str(), why.c_str());
    } else {
        std::fprintf(stderr, "simulated unit: the store %s cannot be loaded (%s); kept as %s, "
                     "the unit starts empty\n", storePath().c_str(), why.c_str(), aside.c_str());
    }
}

std::string Device::storePath() const { return config_.storeDir + (config_.gang ? "/gang.store" : "/single.store"); }

const char* Device::description() const { return config_.gang ? gangDescription() : singleDescription(); }

bool Device::persist()
{
    if (config_.storeDir.empty()) return true;
    // When the save fails, or the store is blocked, the in-memory store is replaced by the last
    // saved one (an empty one when blocked). This undoes the change just made.
    if (!storeBlocked_ && store_.save(storePath())) return true;
    // Like a unit whose NAND write failed: it holds what it held before.
    Store before(slots());
    if (!storeBlocked_) before.load(storePath());
    store_ = std::move(before);
    return false;
}

uint64_t Device::now() const
{
    // A test's clock lets time be stepped by hand; otherwise this is milliseconds of the steady
    // clock.
    if (config_.clock) return config_.clock();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

size_t Device::index(int unit) const
{
    if (!config_.gang) return 0;
    // Positions 1..8 map to 0..7, and positions outside that range are clamped, so 0 maps to 0 and
    // 9 to 7.
    return static_cast<size_t>(std::clamp(unit, 1, 8) - 1);
}

bool Device::present(size_t i) const
{
    if (!config_.gang) return i == 0;
    return i < 8 && config_.versions[i] != 0xFFFF;
}

// ---- control interface ----------------------------------------------------------
void Device::injectStatus(uint8_t command, uint8_t status, size_t skip)
{
    // A status injection carries no bytes. Its answer is shaped when it fires, because the shape
    // depends on the command.
    injected_.push_back(Injection{command, skip, {}, status});
}

// A status in the shape the command is answered with: the gang box answers
// device operations and the units' firmware blocks with eight unit flags.
std::vector<uint8_t> Device::statusAnswer(uint8_t command, uint8_t status) const
{
    bool withFlags = false;
    if (config_.gang) {
        // For example, an injected status s for kErase on the gang box goes out as a frame of 9
        // data bytes: s, then eight zeros.
        withFlags = (command >= kErase && command <= kEpv) || (command >= kSecurity && command <= kExpEpv) ||
                    command == kUnitFirmwareStart || (command == kFirmwareData && firmwareAnswer_ == kUnitFirmwareStart);
    }
    if (!withFlags) return statusFrame(command, status);
    std::vector<uint8_t> a(9, 0);
    a[0] = status;
    return frame(command, a.data(), 9);
}

void Device::injectAnswer(uint8_t command, std::vector<uint8_t> bytes, size_t skip)
{
    injected_.push_back(Injection{command, skip, std::move(bytes)});
}

void Device::injectTargetError(int unit, uint16_t code) { targets_[index(unit)].injectedError = code; }

void Device::injectCheckFailure(int unit, Check check)
{
    Target& t = targets_[index(unit)];
    (check == Check::WrongSignature ? t.wrongSignature : t.securityRefused) = true;
}

void Device::silenceAfter(size_t bytes)
{
    silenceArmed_ = true;
    silenceBudget_ = bytes;
    // A budget of 0 goes silent at once; otherwise emit counts the budget down byte by byte.
    if (bytes == 0) silent_ = true;
}

void Device::speakAgain()
{
    silent_ = false;
    silenceArmed_ = false;
}

void Device::unplugAfter(size_t bytes)
{
    unplugArmed_ = true;
    unplugBudget_ = bytes;
    if (bytes == 0) unplugged_ = true;
}

void Device::faultOn(uint8_t command, Fault fault, size_t skip) { faults_.push_back({command, fault, skip}); }

void Device::onCommand(uint8_t command, std::function<void()> what) { moments_.emplace_back(command, std::move(what)); }

void Device::pressStartButton()
{
    // A press while the button is masked is dropped, not kept for later.
    if (!buttonMask_) buttons_ = 1;
}

// ---- the byte stream --------------------------------------------------------------
void Device::hostWrite(const uint8_t* data, size_t n)
{
    // Bytes written after the unplug are dropped, as if they never arrived.
    if (unplugged_) return;
    in_.insert(in_.end(), data, data + n);
    parse();
}

size_t Device::hostRead(uint8_t* data, size_t max)
{
    size_t k = std::min(max, out_.size());
    std::copy(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(k), data);
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(k));
    return k;
}

void Device::parse()
{
    size_t pos = 0;
    while (pos < in_.size()) {
        uint8_t cmd = in_[pos];
        // This applies only on the single unit. The check is made only at a frame's start, so a
        // data byte equal to kProgress is never mistaken for a query.
        if (!config_.gang && cmd == kProgress) {
            // The single unit takes its progress query as one bare byte.
            onFrame(Frame{cmd, {}, true, true});
            pos += 1;
            continue;
        }
        // An incomplete header or frame stays in in_ until more bytes arrive, and the next call
        // resumes at its first byte.
        if (in_.size() - pos < 3) break;
        size_t n = (static_cast<size_t>(in_[pos + 1]) << 8) | in_[pos + 2];
        // A frame needs n + 5 bytes: 3 of header, n of data and 2 of CRC, for example 517 for a
        // 512-byte block.
        if (in_.size() - pos < n + 5) break;
        const uint8_t* f = &in_[pos];
        uint16_t got = static_cast<uint16_t>(f[3 + n] | (f[4 + n] << 8));
        // A frame with a bad CRC is still consumed and passed on; execute answers it with
        // QMR_ST_CRC.
        Frame fr{cmd, std::vector<uint8_t>(f + 3, f + 3 + n), wire::crc16(f, n + 3) == got, false};
        pos += n + 5;
        onFrame(fr);
    }
    // Consumed bytes are removed in one erase after the loop, so pos and f index an unchanged
    // buffer inside it.
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::vector<uint8_t> Device::frame(uint8_t command, const uint8_t* data, uint16_t n) { return wire::frame(command, data, n); }

std::vector<uint8_t> Device::statusFrame(uint8_t command, uint8_t status) { return frame(command, &status, 1); }

void Device::emit(const std::vector<uint8_t>& bytes)
{
    // Each byte spends one byte of the unplug budget, then one of the silence budget. When a
    // budget is already 0, that byte and the rest are dropped and the state flips. For example,
    // silenceAfter(3) on a 6-byte answer sends 3 bytes and then goes silent.
    for (uint8_t b : bytes) {
        if (silent_ || unplugged_) return;
        if (unplugArmed_) {
            if (unplugBudget_ == 0) {
                unplugged_ = true;
                return;
            }
            --unplugBudget_;
        }
        if (silenceArmed_) {
            if (silenceBudget_ == 0) {
                silent_ = true;
                return;
            }
            --silenceBudget_;
        }
        out_.push_back(b);
    }
}

void Device::onFrame(const Frame& f)
{
    // Only the first moment armed for this command runs. It is removed before it runs, so it
    // cannot fire twice and may arm new moments itself.
    for (auto it = moments_.begin(); it != moments_.end(); ++it) {
        if (it->first != f.command) continue;
        auto what = std::move(it->second);
        moments_.erase(it);
        what();
        break;
    }
    // A fault with skips left only counts this frame down, and later faults for the same command
    // wait their turn. Unplug drops the frame unseen: it is neither recorded nor executed.
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->command != f.command) continue;
        if (it->skip) {
            --it->skip;
            break;
        }
        const Fault fault = it->fault;
        faults_.erase(it);
        if (fault == Fault::Unplug) {
            unplugged_ = true;
            return;
        }
        // Silence still lets the command execute; only its answer and all later ones are dropped.
        silent_ = true;
        break;
    }
    // Recording stops at 100000 frames. Data over 128 bytes is stored empty, so block frames keep
    // only their command, CRC result and bare flag.
    if (frames_.size() < 100000) frames_.push_back(Frame{f.command, f.data.size() <= 128 ? f.data : std::vector<uint8_t>{}, f.crcOk, f.bare});
    // As with faults, only the first injection armed for this command is considered for each
    // frame.
    for (auto it = injected_.begin(); it != injected_.end(); ++it) {
        if (it->command != f.command) continue;
        if (it->skip) {
            --it->skip;
            break;
        }
        // The command takes effect as usual; only its answer is replaced.
        auto bytes = it->status >= 0 ? statusAnswer(f.command, static_cast<uint8_t>(it->status)) : std::move(it->bytes);
        injected_.erase(it);
        size_t before = out_.size();
        bool silent = silent_, armed = silenceArmed_, unplugArmed = unplugArmed_;
        // The command runs with silence and the unplug budget disarmed, so its real answer spends
        // no budget. That answer is then cut from out_, and the injected bytes go through emit
        // with the previous state restored.
        silent_ = silenceArmed_ = unplugArmed_ = false;
        execute(f);
        out_.resize(before);
        silent_ = silent;
        silenceArmed_ = armed;
        unplugArmed_ = unplugArmed;
        emit(bytes);
        return;
    }
    execute(f);
}

// ---- commands --------------------------------------------------------------------------
void Device::execute(const Frame& f)
{
    // A frame with a bad CRC is answered without carrying out its command.
    if (!f.crcOk) {
        answerStatus(f.command, QMR_ST_CRC);
        return;
    }
    // Store commands are offered first. A command that neither handler claims is answered
    // QMR_ST_UNCLEAR.
    if (storeCommand(f) || targetCommand(f)) return;
    answerStatus(f.command, QMR_ST_UNCLEAR);
}

}  // namespace qmr::sim
