#include "cli/device.h"

#include <cstring>

#include "checks/codes.h"
#include "cli/hints.h"
#include "cli/commands.h"
#include "core/commandnumbers.h"
#include "core/images.h"

namespace qmr::cli {

using records::Verdict;

namespace {

int eraseCall(FlshContext* c, int) { return QMRFlshErase(c, 0, 0, 0); }

const DeviceOp kDeviceOps[] = {
    {"blank", "Blank check", app::cmd::Blank, QMRFlshBlnk},
    {"erase", "Erase", app::cmd::Erase, eraseCall},
    {"program", "Program", app::cmd::Program, QMRFlshProgram},
    {"verify", "Verify", app::cmd::Verify, QMRFlshVerify},
    {"epv", "EPV (blank check, erase, program, verify)", app::cmd::Epv, QMRFlshEPV},
    {"security", "Security", app::cmd::Security, QMRFlshSecurity},
    {"device-checksum", "Device checksum", app::cmd::DeviceChecksum, QMRFlashCheckSum},
    {"signature", "Signature read", app::cmd::Signature, QMRFlshSigread},
};

// Why a socket's result is not known, from how the operation ended (the
// failure's own text follows once, in the error).
std::string unknownReason(const Outcome& o)
{
    if (o.aborted) return "the operation was aborted before the unit reported";
    if (o.timedOut) return "the library stopped reporting before the unit did";
    if (isLinkCode(o.code)) return "the link failed before the unit reported";
    return "the unit answered status " + std::to_string(o.code) + " before it reported";
}

// What the socket reported besides its result; an OK socket whose signature
// is not the setting's device, or whose security flags were not set, is NG.
void readExtras(Session& s, const DeviceOp& op, int i, SocketResult& r)
{
    FlshContext* c = s.ctx();
    const app::SetRecord& rec = s.record();
    const size_t n = app::signatureLength(rec.classBlock[2], kGang);
#ifdef QMR_GANG
    const UnitSlot& u = c->units[i];
    const uint8_t* checksum = u.deviceChecksum;
    const uint8_t* signature = u.signature;
    const bool securityOk = u.securityOk == 1;
#else
    (void)i;
    const uint8_t* checksum = c->deviceChecksum;
    const uint8_t* signature = c->signature;
    const bool securityOk = c->securityResult == 1;
#endif
    if (op.tag == app::cmd::DeviceChecksum) {
        char b[8];
        std::snprintf(b, sizeof b, "%02X%02X", checksum[0], checksum[1]);
        r.fields["checksum"] = b;
    } else if (op.tag == app::cmd::Signature) {
        const bool same = std::memcmp(signature, rec.deviceHead, n) == 0;
        r.fields["signature"] = same ? "OK" : "NG";
        if (!same) {
            r.verdict = Verdict::Ng;
            r.text = "the signature is not the setting's device";
        }
    } else if (op.tag == app::cmd::Security) {
        r.fields["security"] = securityOk ? "OK" : "NG";
        if (!securityOk) {
            r.verdict = Verdict::Ng;
            r.text = "the security flags were not set";
        }
    }
}

// The text of a target error; one without a text of its own says its code.
std::string targetText(int code, bool english)
{
    const std::string t = checks::targetErrorText(code, english);
    return t.empty() ? "unknown code " + std::to_string(code) : t;
}

// The name of the setting the unit runs (its default slot).
std::string settingName(FlshContext* c)
{
    if (!c->settingsNumberValid || c->settingsNumber >= QMR_SET_ENTRIES) return {};
    return fieldText(c->setNameList[c->settingsNumber] + 33, 32);
}

std::string socketList(const std::vector<SocketResult>& results, Verdict v)
{
    std::string list;
    for (const auto& r : results)
        if (r.verdict == v) list += (list.empty() ? "" : ", ") + std::to_string(r.socket);
    return list;
}

}  // namespace

const DeviceOp& deviceOp(const std::string& name)
{
    for (const DeviceOp& op : kDeviceOps)
        if (name == op.name) return op;
    throw std::logic_error("no device operation " + name);
}

std::vector<SocketResult> judgeSockets(Session& s, const DeviceOp& op, const Outcome& o)
{
    FlshContext* c = s.ctx();
    std::vector<SocketResult> out;
    bool started = false;  // the unit answered the start: its slots name the sockets that take part
    for (int i = 0; i < kSockets; ++i) started |= qmr_unit_slot(c, i)->active != 0;
    if (!started) {
        // No answer to the start came, but the command went out: the unit may
        // have started on every device it holds.  A status it answered, or a
        // command the worker never began, touched no device.
        const bool mayHaveStarted =
            o.sent && !o.ok && !o.notStarted && (o.aborted || o.timedOut || isLinkCode(o.code));
        if (!mayHaveStarted) return out;
        for (int i = 0; i < kSockets; ++i)
            if (present(c, i)) out.push_back({i + 1, Verdict::Unknown, o.code, unknownReason(o), Json::object()});
        return out;
    }
    for (int i = 0; i < kSockets; ++i) {
        const UnitSlot& u = *qmr_unit_slot(c, i);
        if (!u.active) continue;
        SocketResult r{i + 1, Verdict::Ok, 0, {}, Json::object()};
        if (!u.finished) {
            r.verdict = Verdict::Unknown;
            r.code = o.code;
            r.text = unknownReason(o);
        } else if (u.error) {
            r.verdict = Verdict::Ng;
            r.code = u.error;
            r.text = targetText(u.error, s.english());
        } else {
            readExtras(s, op, i, r);
        }
        out.push_back(std::move(r));
    }
    return out;
}

bool anyUnknown(const std::vector<SocketResult>& results)
{
    for (const auto& r : results)
        if (r.verdict == Verdict::Unknown) return true;
    return false;
}

namespace {

void reportSockets(Session& s, const DeviceOp& op, const std::vector<SocketResult>& results, const SerialNumbers* serials)
{
    for (const SocketResult& r : results) {
        Json f;
        f["result"] = records::verdictName(r.verdict);
        if (r.verdict != Verdict::Ok) {
            if (r.code) f["code"] = r.code;
            f["text"] = r.text;
            if (r.verdict == Verdict::Ng) f["hint"] = targetHint(r.code);
        }
        for (auto it = r.fields.begin(); it != r.fields.end(); ++it) f[it.key()] = it.value();
        if (serials) f["serial"] = app::serialText(serials->numbers[size_t(r.socket - 1)], serials->size);
        s.out().unit(s.command(), r.socket, f);  // named as the command the user ran
    }
}

// Each socket's result into the production records, when they are kept; the
// numbers drawn for the sockets become programmed (OK) or void (NG), or stay
// reserved (unknown); a drawn number whose socket has no result (it took no
// part, or the operation never ran: why) is void without a result.
void recordResults(Session& s, const char* command, const std::vector<SocketResult>& results,
                   const std::vector<records::Draw>& draws, const std::string& why = {})
{
    records::Ledger* l = s.ledger();
    if (!l) return;
    FlshContext* c = s.ctx();
    const std::string crc = hex32(qmr_info_hex_crc(c)), image = fixedText(c->systemText, sizeof c->systemText);
    const std::string setting = settingName(c);
    std::vector<records::Result> rows;
    auto drawOf = [&](int socket) -> std::optional<int64_t> {
        for (const auto& d : draws)
            if (d.socket == socket) return d.id;
        return std::nullopt;
    };
    for (const auto& r : results)
        rows.push_back({r.socket, command, r.verdict, r.code, r.text, crc, image, setting, drawOf(r.socket)});
    std::vector<records::Ledger::Unused> unused;
    for (const auto& d : draws) {
        bool reported = false;
        for (const auto& r : results) reported |= r.socket == d.socket;
        if (!reported) unused.push_back({d.id, why.empty() ? "the socket took no part in the cycle" : why});
    }
    cyclePoint("recording");
    try {
        l->record(rows, s.who(), unused);
    } catch (const records::Error& e) {
        throw recordsFailure(e, draws.empty() ? "The operation ran, but its results are not in the records."
                                              : "The devices were programmed, but the records could not say how: their "
                                                "numbers stay reserved until qmr records resolve marks them.");
    }
}

// The numbers drawn for an operation that never ran are void; when even
// that cannot be written they stay reserved and are listed next time.
void voidDraws(Session& s, const DeviceOp& op, const SerialNumbers* serials, const Failure& f)
{
    if (!serials || serials->draws.empty()) return;
    try {
        recordResults(s, op.name, {}, serials->draws, f.message);
    } catch (const Failure& r) {
        s.out().warning(op.name, r.message);
    }
}

}  // namespace

int runDeviceOp(Session& s, const DeviceOp& op, const SerialNumbers* serials)
{
    Outcome o;
    try {
        o = s.attempt(op.step, op.tag, op.call, true);
    } catch (const Failure& f) {  // stopped before it was sent
        voidDraws(s, op, serials, f);
        throw;
    }
    const auto results = judgeSockets(s, op, o);
    if (results.empty() && !o.ok) {
        // The unit refused it, or it never went out: no device was touched.
        const Failure f = s.failureOf(op.step, o);
        voidDraws(s, op, serials, f);
        throw f;
    }
    reportSockets(s, op, results, serials);
    recordResults(s, op.name, results, serials ? serials->draws : std::vector<records::Draw>{});
    if (anyUnknown(results)) {
        Failure f = s.failureOf(op.step, o);
        if (f.exit == kExitUnitStatus)  // a status in the middle of the operation, not a refusal of it
            f.message = std::string(op.step) + ": the unit answered status " + std::to_string(o.code) +
                        " before it reported every socket: " + fixedText(o.last.text, sizeof o.last.text);
        const std::string list = socketList(results, Verdict::Unknown);
        const bool several = list.find(',') != std::string::npos;
        f.hint = std::string("What the unit did to the device") + (several ? "s in sockets " : " in socket ") + list +
                 " is not known: check " + (several ? "them" : "it") + " before use." + (f.hint.empty() ? "" : " " + f.hint);
        throw f;
    }
    bool ok = true;
    for (const auto& r : results) ok &= r.verdict == Verdict::Ok;
    // A failure that no socket carries (it cannot come after every socket
    // reported, but it is never taken for success).
    if (!o.ok && ok) throw s.failureOf(op.step, o);
    return ok ? kExitOk : kExitTargetsFailed;
}

int deviceOperation(Session& s, const DeviceOp& op)
{
    s.ledger();
    requireReady(s);
    if (op.tag == app::cmd::Signature) std::memset(s.ctx()->signature, 0, sizeof s.ctx()->signature);
    const int rc = runDeviceOp(s, op);
    s.out().result(op.name, rc == kExitOk);
    return rc;
}

void addDeviceCommands(Commands& c)
{
    for (const DeviceOp& op : kDeviceOps) {
        const DeviceOp* p = &op;
        c.app.add_subcommand(op.name, op.step)->callback([&c, p] {
            c.choose(p->name, [p](Session& s) { return deviceOperation(s, *p); });
        });
    }
}

}  // namespace qmr::cli
