/*
 * Runs the host side of the unit's transfers: parameter (PRM) and setting (SET) name lists and
 * files, HEX images, firmware, reads, log counts and system values. A transfer opens with a
 * command and a status or fixed answer, then moves data one block per exchange. Uploads pull each
 * block with a "next data" command, and downloads push framed 512-byte blocks. The state routines
 * wrap these exchanges, post progress lines directly or through streamImage, and finish through
 * complete() or fail(), which clear busy and post the closing record. Results stay in the shared
 * FlshContext, and a refusal by the unit reaches callers through lastStatus rather than through
 * the return code.
 */
#include "protocol/transfers.h"

#include <cstring>

#include "link/link.h"
#include "wire/commands.h"
#include "checks/codes.h"
#include "protocol/context.h"
#include "protocol/routines.h"

namespace qmr::protocol {

using namespace checks;

using namespace qmr::link;
using namespace qmr::wire;

// Only readStatus's code is returned, and sendCommand's result is dropped. Callers treat a nonzero
// return as a link failure and a status byte other than 1 as a refusal.
int statusExchange(FlshContext* c, uint8_t command, const uint8_t* data, uint16_t n, uint8_t& status)
{
    sendCommand(c, command, data, n);
    return readStatus(c, status);
}

namespace {
// One "next data" exchange into dst (capacity bytes).
int nextData(FlshContext* c, uint8_t* dst, uint32_t capacity, VariableAnswer& a)
{
    sendCommand(c, cmd::kNext);
    return readVariable(c, dst, capacity, a);
}

// The end-of-transfer exchange: an empty answer, or kRefused when the unit
// answers a status instead.
int endTransfer(FlshContext* c)
{
    sendCommand(c, cmd::kEnd);
    uint8_t f[5];
    int rc = readFixed(c, f, sizeof f);
    // A clean empty answer counts as success, so lastStatus becomes 1 for callers that check it
    // after the transfer.
    if (rc == 0) c->lastStatus = 1;
    return rc;
}

// For the uploads whose callers read a refusal from lastStatus.
int linkCodeOnly(int rc) { return rc == kRefused ? 0 : rc; }
}  // namespace

// Answer byte 3 is the unit's status and byte 4 the number of names that follow. Any status but 1
// returns 0 and leaves that status in lastStatus for the caller.
int uploadPrmNames(FlshContext* c)
{
    sendCommand(c, cmd::kPrmList);
    uint8_t f[7];
    int rc = readFixed(c, f, sizeof f);
    if (rc) return linkCodeOnly(rc);
    c->lastStatus = f[3];
    if (f[3] != 1) return 0;
    int count = f[4];
    c->prmNameCount = 0;
    std::memset(c->prmNameList, 0, sizeof c->prmNameList);
    for (int i = 0; i < count; ++i) {
        VariableAnswer a;
        rc = nextData(c, c->prmNameList[i], QMR_PRM_NAME_ENTRY, a);
        if (rc) return rc;
        if (a.isStatus) return 0;
        // The count grows with each stored entry, so a status answer partway through leaves
        // prmNameCount at the number of names actually received.
        c->prmNameCount = i + 1;
    }
    // One more exchange after the last name takes the unit's closing answer. A data answer there
    // still counts as success.
    uint8_t sink[kBlock];
    VariableAnswer a;
    rc = nextData(c, sink, sizeof sink, a);
    if (rc) return rc;
    if (!a.isStatus) c->lastStatus = 1;
    return 0;
}

int uploadSetNames(FlshContext* c)
{
    uint8_t st = 0;
    int rc = statusExchange(c, cmd::kSetList, nullptr, 0, st);
    if (rc || st != 1) return rc;
    std::memset(c->setNameList, 0, sizeof c->setNameList);
    c->setNameCount = 0;
    // Every slot is filled in order, but only entries whose byte 33 is neither a space nor 0 are
    // counted. setNameCount can therefore be lower than the number of filled slots and is not an
    // index bound.
    for (int i = 0; i < QMR_SET_ENTRIES; ++i) {
        VariableAnswer a;
        rc = nextData(c, c->setNameList[i], QMR_SET_NAME_DATA, a);
        if (rc) return rc;
        if (a.isStatus) return 0;
        uint8_t first = c->setNameList[i][33];  // the second text field
        if (first != ' ' && first != 0) c->setNameCount++;
    }
    uint8_t sink[kBlock];
    VariableAnswer a;
    rc = nextData(c, sink, sizeof sink, a);
    if (rc) return rc;
    if (!a.isStatus) c->lastStatus = 1;
    return 0;
}

// Pulls up to 32 blocks into settingsRecord, one kBlock slot per exchange, with progress at 0, 3,
// ... 93 percent. A status answer ends early with 0. After 32 blocks the end exchange closes the
// transfer, and its kRefused is turned into 0.
int uploadSettings(FlshContext* c, uint8_t number, bool progress)
{
    uint8_t st = 0;
    int rc = statusExchange(c, cmd::kSetUpload, &number, 1, st);
    if (rc || st != 1) return rc;
    for (int i = 0; i < 32; ++i) {
        if (progress)
            postProgress(c, "Setting File Upload ...", "SET File Upload Command ...%d %%%%", 3 * i);
        VariableAnswer a;
        rc = nextData(c, c->settingsRecord + kBlock * i, kBlock, a);
        if (rc) return rc;
        if (a.isStatus) return 0;
    }
    return linkCodeOnly(endTransfer(c));
}

int uploadPrm(FlshContext* c, const uint8_t id[4])
{
    uint8_t st = 0;
    int rc = statusExchange(c, cmd::kPrmUpload, id, 4, st);
    if (rc || st != 1) return rc;
    uint32_t got = 0;
    for (int i = 0; i < 32; ++i) {
        VariableAnswer a;
        rc = nextData(c, c->prm.prmImage + kBlock * i, kBlock, a);
        if (rc) return rc;
        if (a.isStatus) return 0;
        // got ends as the last block's offset plus that answer's length. prmFileSize is set only
        // when all 32 exchanges gave data, so an early status answer keeps the previous size.
        got = kBlock * i + a.length;
    }
    c->prm.prmFileSize = got;
    return linkCodeOnly(endTransfer(c));
}

// Only the gang build sends the mask and records it in buttonMask; elsewhere this does nothing and
// returns 0.
int sendButtonMask(FlshContext* c, uint8_t mask)
{
#ifdef QMR_GANG
    c->buttonMask = mask;
    uint8_t st = 0;
    return statusExchange(c, cmd::kButtonMask, &mask, 1, st);
#else
    (void)c;
    (void)mask;
    return 0;
#endif
}

int readBuildNumber(FlshContext* c)
{
    sendCommand(c, cmd::kBuildNo);
#ifdef QMR_GANG
    // The gang box answers 0x1C with the build number and its start-button
    // state: read it as a variable answer.
    uint8_t a[8];
    VariableAnswer v;
    int rc = readVariable(c, a, sizeof a, v);
    if (rc) return rc;
    if (v.isStatus) return kRefused;
    if (v.length < 2) return QMR_E_SHORTREAD;
    // The first two data bytes hold the build number, high byte first.
    c->buildNumber = static_cast<uint16_t>((a[0] << 8) | a[1]);
    return 0;
#else
    // Bytes 3 and 4 of the fixed answer hold the build number, high byte first: 0x01 and 0x2C give
    // 300.
    uint8_t f[7];
    int rc = readFixed(c, f, sizeof f);
    if (rc == 0) c->buildNumber = static_cast<uint16_t>((f[3] << 8) | f[4]);
    return rc;
#endif
}

// ---- state routines of the transfers ---------------------------------------------

namespace {

// 8 MiB; larger image sizes are rejected before any exchange.
constexpr uint32_t kImageMax = 0x800000;  // the caller's image buffers
// 4 MiB; limits both the accepted readEnd and how much of a read is copied into readBuffer.
constexpr uint32_t kReadMax = 0x400000;   // the caller's read buffer

#ifdef QMR_GANG
constexpr bool kGang = true;
#else
constexpr bool kGang = false;
#endif

// The start command of an image transfer: with the settings number in the gang build.
int sendImageCommand(FlshContext* c, uint8_t command)
{
    if (kGang) return sendCommand(c, command, &c->settingsNumber, 1);
    return sendCommand(c, command);
}

// The progress of an image stream of `size` bytes: calls line(percent) at
// the points the lines are posted, block(i, bytes) for every frame.
template <class Line, class Block>
int streamImage(uint32_t size, Line line, Block block)
{
    // u counts whole 512-byte blocks and r is the remainder. Each of the three cases below spreads
    // roughly ten progress lines over the blocks.
    uint32_t u = size / 512, r = size % 512;
    int rc = 0;
    if (u == 0) {
        // With less than one whole block, all ten lines come first, then a single block of r
        // bytes. When size is 0 this is a call for 0 bytes.
        for (int p = 10; p <= 100; p += 10) line(p);
        return block(0u, r);
    }
    if (u >= 10) {
        uint32_t step = (u + 9) / 10;
        int k = 0;
        for (uint32_t i = 0; i < u; ++i) {
            if ((rc = block(i, 512u)) != 0) return rc;
            if ((i + 1) % step == 0) {
                ++k;
                line(10 * k >= 100 ? 99 : 10 * k);
            }
        }
        line(99);
        // In this case the tail is requested as a full 512-byte block, so the block callback has
        // to pad beyond the data.
        if (r) rc = block(u, 512u);  // the tail, padded with 0xFF
        return rc;
    }
    for (uint32_t p = 10; p <= (10 - u) * 10; p += 10) line(static_cast<int>(p));
    for (uint32_t i = 0; i < u; ++i) {
        if ((rc = block(i, 512u)) != 0) return rc;
        int p = static_cast<int>((10 - u + i + 1) * 10);
        line(p >= 100 ? 99 : p);
    }
    // Unlike the large case, the tail here is requested with its true length r.
    if (r) rc = block(u, r);
    return rc;
}

}  // namespace

// Clears busy and posts the final record at 100 percent. It always returns 0, so state routines
// can return its result as their success.
int complete(FlshContext* c, const char* title, const char* text)
{
    c->busy = 0;
    Rec r;
    r.title = title;
    r.percent = 100;
    post(c, r, "%s", text);
    return 0;
}

// A link failure is reported and returned by its own code. Otherwise the unit's status in
// lastStatus is used; a lastStatus still at 1 means the transfer stopped without a refusal and
// becomes QMR_E_SHORTREAD. The title goes only with a status error.
int fail(FlshContext* c, int linkCode, const char* title, int tagB)
{
    c->busy = 0;
    if (linkCode == kRefused) linkCode = 0;  // the unit's status says why
    if (linkCode) {
        postStatusError(c, linkCode, tagB);
        return linkCode;
    }
    int status = c->lastStatus == 1 ? QMR_E_SHORTREAD : c->lastStatus;
    postStatusError(c, status, tagB, title);
    return status;
}

int statePrmDownload(FlshContext* c)
{
    uint8_t st = 0;
    // The 4 bytes at offset 6 of the image are sent with the start command.
    int rc = statusExchange(c, cmd::kPrmDownload, c->prm.prmImage + 6, 4, st);
    if (rc || st != 1) return fail(c, rc, "Parameter File Download failure");
    uint32_t size = c->prm.prmFileSize < sizeof c->prm.prmImage ? c->prm.prmFileSize : sizeof c->prm.prmImage;
    // The size is clipped to the image buffer, and only whole 512-byte blocks are framed: a
    // 1300-byte file gives 2 data frames.
    uint32_t n = size / 512;
    for (uint32_t i = 0; i < n; ++i) {
        postProgress(c, "Parameter File Download ...", "PRM File Download Command ...%d %%%%", static_cast<int>(3 * i));
        rc = statusExchange(c, cmd::kPrmData, c->prm.prmImage + 512 * i, 512, st);
        if (rc || st != 1) return fail(c, rc, "Parameter File Download failure");
    }
    if ((rc = endTransfer(c)) != 0) return fail(c, rc, "Parameter File Download failure");
    // The 99 line comes only after the end exchange succeeded; complete() then posts 100.
    postProgress(c, "Parameter File Download ...", "PRM File Download Command ...%d %%%%", 99);
    return complete(c, "Parameter File Download Completion", "PRM File Send Command Completion");
}

int statePrmUpload(FlshContext* c)
{
    // The parameter file to fetch is named by bytes 6 to 9 of settingsRecord, so a settings upload
    // has to fill it first.
    int rc = uploadPrm(c, c->settingsRecord + 6);
    if (rc || c->lastStatus != 1) return fail(c, rc, "Initialization failure");
    return complete(c, "", "PRM File Up Load Command Completion");
}

int statePrmList(FlshContext* c)
{
    int rc = uploadPrmNames(c);
    if (rc || c->lastStatus != 1) return fail(c, rc, "");
    return complete(c, "", "PRM Name List Up Load Command Completion");
}

int stateSetList(FlshContext* c)
{
    int rc = uploadSetNames(c);
    if (rc || c->lastStatus != 1) return fail(c, rc, "");
    return complete(c, "", "SET Name List Up Load Command Completion");
}

int statePrmSetList(FlshContext* c)
{
    int rc = uploadPrmNames(c);
    // The set list is fetched only after the name list succeeded, so a failure of either step
    // reaches fail() with that step's status.
    if (rc == 0 && c->lastStatus == 1) rc = uploadSetNames(c);
    if (rc || c->lastStatus != 1) return fail(c, rc, "");
    return complete(c, "", "SET Default No Up Load Command Completion");
}

int stateSetDownload(FlshContext* c)
{
    uint8_t st = 0;
    int rc = statusExchange(c, cmd::kSetDownload, &c->settingsNumber, 1, st);
    if (rc || st != 1) return fail(c, rc, "Setting File Download failure");
    // 32 frames of 512 bytes are always sent from settingsRecord, so it holds at least 16384
    // bytes.
    for (int i = 0; i < 32; ++i) {
        postProgress(c, "Setting File Download ...", "SET File Download Command ...%d %%%%", 3 * i);
        rc = statusExchange(c, cmd::kSetData, c->settingsRecord + 512 * i, 512, st);
        if (rc || st != 1) return fail(c, rc, "Setting File Download failure");
    }
    if ((rc = endTransfer(c)) != 0) return fail(c, rc, "Setting File Download failure");
    return complete(c, "Setting File Download Completion", "SET File Send Command Completion");
}

int stateSetUpload(FlshContext* c)
{
    // Mask 1 goes before the upload and mask 0 after it; both are no-ops outside the gang build.
    sendButtonMask(c, 1);
    int rc = uploadSettings(c, c->settingsNumberChosen, true);
    // lastStatus is saved before the second mask exchange and restored after it, so the status
    // reported is the upload's.
    uint8_t status = c->lastStatus;
    // Status 6 marks the setup information invalid and still ends below as a failure, because it
    // is not 1.
    c->setupInfoValid = status == 6 ? 0 : 1;
    sendButtonMask(c, 0);
    c->lastStatus = status;
    if (rc) return fail(c, rc, "Initialization failure", QMR_PHASE_SET_UPLOAD);
    if (status != 1) {
        c->busy = 0;
        postStatusError(c, status, QMR_PHASE_SET_UPLOAD, "Initialization failure");
        return status;
    }
    c->busy = 0;
    Rec r;
    r.title = "Setting File Upload Completion";
    r.percent = 100;
    // The completion record is posted twice, first with done set and then with done cleared.
    r.done = 1;
    post(c, r, "SET File Upload Command Completion");
    r.done = 0;
    post(c, r, "SET File Upload Command Completion");
    return 0;
}

// Fetches the settings, then the parameter file they point to. With status 6, the PRM named by the
// list entry at prmListSelection is taken when that index is in range. With status 1, the PRM
// named by bytes 6 to 9 of settingsRecord is taken. Any other status skips the PRM upload.
int stateSetPrmUpload(FlshContext* c)
{
    // A failure carries the phase it happened in, as initialization's do.
    int phase = QMR_PHASE_SET_UPLOAD;
    int rc = uploadSettings(c, c->settingsNumber, true);
    if (rc == 0) {
        if (c->lastStatus == 6) {
            c->setupInfoValid = 0;
            int k = c->prmListSelection;
            phase = QMR_PHASE_PRM_UPLOAD;
            if (k >= 0 && k < c->prmNameCount && k < QMR_PRM_NAME_MAX) rc = uploadPrm(c, c->prmNameList[k]);
        } else if (c->lastStatus == 1) {
            c->setupInfoValid = 1;
            phase = QMR_PHASE_PRM_UPLOAD;
            rc = uploadPrm(c, c->settingsRecord + 6);
        }
    }
    c->busy = 0;
    Rec r;
    r.percent = 100;
    // Always returns 0, because the outcome travels in the record. phase moves to the PRM phase
    // once the settings part ends with 1 or 6, so a failure is tagged with the step that was
    // running. tagB is set only on failure.
    if (rc || (c->lastStatus != 1 && c->lastStatus != 6)) r.tagB = phase;
    // The completion line comes whatever the result; its code tells the result.
    r.code = rc ? rc : (c->lastStatus == 1 || c->lastStatus == 6 ? 0 : c->lastStatus);
    post(c, r, "SET, PRM File Up Load Command Completion");
    return 0;
}

int stateSetDelete(FlshContext* c)
{
    uint8_t st = 1;
    int rc = 0;
    // Gang multi-delete walks the first eight name entries. A byte 0 with a nonzero high nibble
    // marks a used entry, and its low nibble is the slot, so 0x13 deletes slot 3. The first
    // failure stops the walk.
    if (kGang && c->multiDelete) {
        for (int i = 0; i < QMR_SET_ENTRIES && i < 8; ++i) {
            uint8_t number = c->setNameList[i][0];
            if ((number & 0xF0) == 0) continue;
            uint8_t slot = number & 0x0F;
            rc = statusExchange(c, cmd::kSetDelete, &slot, 1, st);
            if (rc || st != 1) break;
        }
        // st starts at 1, so when there are no used entries the delete still counts as done.
        if (rc == 0 && st == 1) c->lastStatus = 1;
    } else {
        rc = statusExchange(c, cmd::kSetDelete, &c->setDeleteNumber, 1, st);
    }
    if (rc || c->lastStatus != 1) {
        c->busy = 0;
        Rec r;
        r.title = "Setting File Delete Failed";
        // The failure code is the link code if there is one, otherwise the unit's status.
        r.code = rc ? rc : c->lastStatus;
        r.percent = 100;
        post(c, r, "SET File Delete Command Failed");
        return r.code;
    }
    return complete(c, "Setting File Delete Completion", "SET File Delete Command Completion");
}

int stateSetDefaultGet(FlshContext* c)
{
    sendCommand(c, cmd::kSetDefaultGet);
    uint8_t f[6];
    int rc = readFixed(c, f, sizeof f);
    if (rc) return fail(c, rc, "");
    // Byte 3 of 0xFF means the unit has no default settings number. settingsNumber is then kept
    // unchanged and only marked invalid.
    if (f[3] == 0xFF) {
        c->settingsNumberValid = 0;
    } else {
        c->settingsNumber = f[3];
        c->settingsNumberValid = 1;
    }
    c->lastStatus = 1;
    return complete(c, "", "SET Default No Getting Command Completion");
}

int stateSetDefaultSet(FlshContext* c)
{
    uint8_t st = 0;
    int rc = statusExchange(c, cmd::kSetDefaultSet, &c->settingsNumber, 1, st);
    if (rc || st != 1) return fail(c, rc, "");
    return complete(c, "", "SET Default No Setting Command Completion");
}

int stateHexDownload(FlshContext* c)
{
    const char* failure = "HEX File Download failure";
    uint32_t size = c->hexSize;
    // A missing image or a size above kImageMax fails before any command is sent.
    if (!c->hexImage || size > kImageMax) return fail(c, QMR_E_RANGE, failure);
    uint8_t st = 0;
    sendImageCommand(c, cmd::kHexDownload);
    int rc = readStatus(c, st);
    if (rc || st != 1) return fail(c, rc, failure);

    // The name goes without a terminator, and strnlen keeps the field's last byte out of the
    // count.
    size_t nameLen = strnlen(c->hexFileName, sizeof c->hexFileName - 1);
    sendCommand(c, cmd::kHexData, reinterpret_cast<const uint8_t*>(c->hexFileName), static_cast<uint16_t>(nameLen));
    // The 31-byte header holds the security byte, then start, hexHighest, size and CRC as
    // big-endian 32-bit values at offsets 1, 5, 9 and 13, then 14 timestamp bytes at 17.
    uint8_t header[31] = {};
    header[0] = c->hexSecurity;
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(1, c->hexStart);
    put32(5, c->hexHighest);
    put32(9, size);
    put32(13, c->hexCrc);
    std::memcpy(header + 17, c->hexTimestamp, 14);
    sendCommand(c, cmd::kHexData, header, sizeof header);

    // Data frames are sent back to back with no answer per block. The only status read after the
    // start is the one after kEnd.
    uint8_t frame[kBlockFrame];
    rc = streamImage(
        size,
        [&](int p) { postProgress(c, "HEX File Download ...", "HEX File Download Command ...%d %%%%", p); },
        [&](uint32_t i, uint32_t n) {
            uint8_t data[kBlock];
            // have is what is left of the image in block i. Any part of n beyond have is filled
            // with 0xFF, which covers the full-size tail of the large case.
            uint32_t have = size - 512 * i < 512 ? size - 512 * i : 512;
            std::memcpy(data, c->hexImage + 512 * i, have);
            if (have < n) std::memset(data + have, 0xFF, n - have);
            size_t len = buildFrame(cmd::kHexData, data, static_cast<uint16_t>(n), frame);
            return send(c, frame, static_cast<uint32_t>(len));
        });
    if (rc) return fail(c, rc, failure);
    sendCommand(c, cmd::kEnd);
    if ((rc = readStatus(c, st)) != 0 || st != 1) return fail(c, rc, failure);
    return complete(c, "HEX File Download Completion", "HEX File Download Command Completion");
}

// The start of the image upload and of the image information: the command,
// its status, then the image name block.  0, or what fail() ended it with.
int beginImageUpload(FlshContext* c, uint8_t command, const char* failure, uint8_t* block, VariableAnswer& a)
{
    uint8_t st = 0;
    sendImageCommand(c, command);
    int rc = readStatus(c, st);
    if (rc || st != 1) return fail(c, rc, failure);
    if ((rc = nextData(c, block, kBlock, a)) != 0) return fail(c, rc, failure);
    // A status answer in place of the name block fails with link code 0, so the unit's status is
    // what gets reported.
    if (a.isStatus) return fail(c, 0, failure);
    return 0;
}

int stateHexUpload(FlshContext* c)
{
    const char* failure = "HEX File upload failure";
    if (!c->uploadBuffer) return fail(c, QMR_E_RANGE, failure);
    uint8_t block[kBlock];
    VariableAnswer a;
    int rc = beginImageUpload(c, cmd::kHexUpload, failure, block, a);
    if (rc) return rc;
    if ((rc = nextData(c, block, sizeof block, a)) != 0) return fail(c, rc, failure);
    if (a.isStatus) return fail(c, 0, failure);
    if (a.length < 12) return fail(c, QMR_E_SHORTREAD, failure);
    // The second block gives start, highest and size as big-endian 32-bit values at offsets 0, 4
    // and 8, which is why at least 12 bytes are needed.
    uint32_t size = qmr_be32(block + 8);
    if (size > kImageMax) return fail(c, QMR_E_RANGE, failure);
    c->hexStart = qmr_be32(block);
    c->hexHighest = qmr_be32(block + 4);
    c->hexSize = size;
    rc = streamImage(
        size,
        [&](int p) { postProgress(c, "HEX File Upload ...", "HEX File Upload Command ...%d %%%%", p); },
        [&](uint32_t i, uint32_t) {
            VariableAnswer b;
            int r = nextData(c, block, sizeof block, b);
            if (r) return r;
            // A status answer of 1 inside the stream is accepted, and nothing is copied for that
            // block. Any other status stops the stream with kRefused, which fail() reports from
            // lastStatus.
            if (b.isStatus) return b.status == 1 ? 0 : kRefused;
            uint32_t off = 512 * i;
            // At most what remains of size is copied, so an over-long last answer is cut: with
            // size 1300 and block 2, 276 bytes are copied.
            uint32_t n = size - off < b.length ? size - off : b.length;
            std::memcpy(c->uploadBuffer + off, block, n);
            return 0;
        });
    if (rc) return fail(c, rc, failure);
    if ((rc = endTransfer(c)) != 0) return fail(c, rc, failure);
    return complete(c, "HEX File Upload Completion", "HEX File Upload Command Completion");
}

int stateHexInfo(FlshContext* c)
{
    const char* failure = "HEX File Infomation Upload failure";
    uint8_t block[kBlock];
    VariableAnswer a;
    int rc = beginImageUpload(c, cmd::kHexInfo, failure, block, a);
    if (rc) return rc;
    // The name block is copied as text into a cleared systemText, clipped to QMR_SYSTEM_TEXT_MAX
    // bytes.
    std::memset(c->systemText, 0, sizeof c->systemText);
    std::memcpy(c->systemText, block, a.length < QMR_SYSTEM_TEXT_MAX ? a.length : QMR_SYSTEM_TEXT_MAX);
    if ((rc = nextData(c, block, sizeof block, a)) != 0) return fail(c, rc, failure);
    if (a.isStatus) return fail(c, 0, failure);
    // Start, end, size and CRC are big-endian at offsets 0, 4, 8 and 12, and byte 16 is the kind,
    // so 17 bytes are needed.
    if (a.length < 17) return fail(c, QMR_E_SHORTREAD, failure);
    c->unitImageStart = qmr_be32(block);
    c->unitImageEnd = qmr_be32(block + 4);
    c->unitImageSize = qmr_be32(block + 8);
    c->unitImageCrc = qmr_be32(block + 12);
    c->unitImageKind = block[16];
    // A third exchange closes the information upload in place of the end exchange. A data answer
    // and a status of 1 both count as success.
    if ((rc = nextData(c, block, sizeof block, a)) != 0) return fail(c, rc, failure);
    if (a.isStatus && a.status != 1) return fail(c, 0, failure);
    c->lastStatus = 1;
    return complete(c, "HEX File Infomation Upload Completion", "HEX File Infomation Upload Command Completion");
}

int stateRead(FlshContext* c)
{
#ifdef QMR_GANG
    // Units 1 to 8 map to slots 0 to 7. Any other number uses slot 0 while still being sent as
    // given.
    int unit = c->readUnit >= 1 && c->readUnit <= 8 ? c->readUnit - 1 : 0;
    UnitSlot* slot = &c->units[unit];
    sendCommand(c, cmd::kRead, &c->readUnit, 1);
#else
    UnitSlot* slot = nullptr;
    sendCommand(c, cmd::kRead);
#endif
    uint8_t st = 0;
    int rc = readStatus(c, st);
    // A refusal clears the slot's flags and reports through fail() with link code 0.
    if (rc == 0 && st != 1) {
        if (slot) slot->finished = slot->active = slot->error = 0;
        return fail(c, 0, "Error notice from the Target");
    }
    uint32_t size = c->readEnd;
    // A missing buffer or a readEnd above kReadMax skips the loop and fails with QMR_E_RANGE,
    // though the slot is still updated.
    if (rc == 0 && (!c->readBuffer || size > kReadMax)) rc = QMR_E_RANGE;
    uint32_t blocks = (size + 511) / 512;
    uint32_t percent = 0, offset = 0;
    bool ended = false;
    uint8_t frame[kBlockFrame];
    // Up to blocks + 1 fixed frames are read, which leaves room for the unit's end frame. Data
    // starts at byte 3 of each frame.
    for (uint32_t k = 0; rc == 0 && k <= blocks; ++k) {
        if ((rc = readFixed(c, frame, kBlockFrame)) != 0) break;
        if (frame[0] == cmd::kEnd) {
            ended = true;
            break;
        }
        if (offset < kReadMax) std::memcpy(c->readBuffer + offset, frame + 3, kReadMax - offset < 512 ? kReadMax - offset : 512);
        offset += 512;
        if (blocks == 0) {
            // nothing was asked for: no progress to show
        } else if (blocks <= 100) {
            // With up to 100 blocks, each frame adds 100/blocks percent, so 3 blocks post 33, 66
            // and 99. The shown value is capped at 100.
            percent += 100 / blocks;
            postProgress(c, "Read ...", "Read Command ...%d %%%%", static_cast<int>(percent > 100 ? 100 : percent));
        } else if ((k + 1) % (blocks / 100) == 0 && percent < 100) {
            ++percent;
            postProgress(c, "Read ...", "Read Command ...%d %%%%", static_cast<int>(percent));
        }
    }
    if (rc == 0 && !ended) purgeReceive(c);  // the unit sent more than asked for
    if (slot) {
        slot->finished = 0;
        slot->active = 1;
        // The slot is marked active with endCode's result, whatever the outcome.
        slot->error = endCode(c, rc);
    }
    if (rc) return fail(c, rc, "Error notice from the Target");
    c->lastStatus = 1;
    return complete(c, "Read Completion", "Read Command Completion");
}

int stateFirmware(FlshContext* c)
{
    const char* failure = "Error notice from the Target";
    if (!c->firmwareImage || c->firmwareSize == 0 || c->firmwareSize > kImageMax)
        return fail(c, QMR_E_RANGE, failure);
    // The main unit starts with a 6-byte answer. In the gang build any other firmwareTarget uses
    // the unit firmware command and 14-byte answers. Byte 3 is the status in both.
    uint8_t command = cmd::kFirmwareStart;
    uint32_t answerLength = 6;
#ifdef QMR_GANG
    if (c->firmwareTarget != 1) {
        command = cmd::kUnitFirmwareStart;
        answerLength = 14;
    }
#endif
    uint8_t a[14];
    sendCommand(c, command);
    int rc = readFixed(c, a, answerLength);
    if (rc == 0) c->lastStatus = a[3];
    if (rc || a[3] != 1) return fail(c, rc, failure);
    uint32_t size = c->firmwareSize;
    uint8_t frame[kBlockFrame];
    uint32_t blocks = (size + 511) / 512;
    // The image is streamed as a whole number of blocks, so r is 0 and every block is a full 512
    // bytes padded with 0xFF. For example, 1300 bytes become 3 blocks, the last holding 276 bytes
    // of data.
    rc = streamImage(
        blocks * 512,
        [&](int p) {
            if (p >= 10) postProgress(c, "Firmware Update ...", "Firmware Update Command ...%d %%%%", p);
        },
        [&](uint32_t i, uint32_t) {
            uint8_t data[kBlock];
            uint32_t off = 512 * i;
            uint32_t have = size - off < 512 ? size - off : 512;
            std::memcpy(data, c->firmwareImage + off, have);
            std::memset(data + have, 0xFF, 512 - have);
            size_t len = buildFrame(cmd::kFirmwareData, data, 512, frame);
            send(c, frame, static_cast<uint32_t>(len));
            // Each block waits for its own fixed answer. A status other than 1 stops the stream
            // with kRefused, and fail() reports it from lastStatus.
            int r = readFixed(c, a, answerLength);
            if (r) return r;
            c->lastStatus = a[3];
            return a[3] == 1 ? 0 : kRefused;
        });
    if (rc) return fail(c, rc, failure);
    sendCommand(c, cmd::kEnd);
    uint8_t sink[64];
    VariableAnswer v;
    // The end answer may be data or a status; only a status other than 1 fails.
    if ((rc = readVariable(c, sink, sizeof sink, v)) != 0) return fail(c, rc, failure);
    if (v.isStatus && v.status != 1) return fail(c, 0, failure);
    return complete(c, "Firmware Update Completion", "Firmware Update Command Completion");
}

// The answer to 0x11 serves the system-information and the log readers:
// 0 or the code its failure ended the command with.
int readInformation(FlshContext* c, uint8_t* a, VariableAnswer& v)
{
    sendCommand(c, cmd::kInfoRead);
    int rc = readVariable(c, a, kBlock, v);
    if (rc) return fail(c, rc, "");
    if (v.isStatus) return fail(c, 0, "");
    // 21 bytes is the minimum both readers rely on; the system values sit at bytes 19 and 20.
    if (v.length < 21) return fail(c, QMR_E_SHORTREAD, "");
    c->lastStatus = 1;
    return 0;
}

int stateLogInfo(FlshContext* c)
{
    uint8_t a[kBlock];
    VariableAnswer v;
    if (int rc = readInformation(c, a, v)) return rc;
    // Data bytes 21 on: OK count, NG count, 32 NG status codes.
    if (v.length >= 21 + 8) {
        // The counts are taken only when at least 29 bytes came, and they are big-endian.
        c->okCount = qmr_be32(a + 21);
        c->ngCount = qmr_be32(a + 25);
        // Each NG code past the answer's end reads as 0: with 35 bytes, codes 0 to 2 are filled.
        for (int i = 0; i < 32; ++i)
            c->ngList[i] = 29u + 2u * i + 2u <= v.length ? qmr_be16(a + 29 + 2 * i) : 0;
    }
    return complete(c, "Log data Infomation Upload Completion", "Log data Infomation Upload Command Completion");
}

int stateLogClear(FlshContext* c)
{
    uint8_t st = 0;
    int rc = statusExchange(c, cmd::kLogClear, nullptr, 0, st);
    if (rc || st != 1) return fail(c, rc, "");
    return complete(c, "", "Log OK/NG cnt Clear Completion");
}

int stateSysRead(FlshContext* c)
{
    uint8_t a[kBlock];
    VariableAnswer v;
    if (int rc = readInformation(c, a, v)) return rc;
    c->sysValues[0] = a[19];
    c->sysValues[1] = a[20];
    return complete(c, "System Infomation read Completion", "System Infomation read Command Completion");
}

int stateSysWrite(FlshContext* c)
{
    // The payload follows the information answer's layout. Only bytes 19 and 20 carry the system
    // values, and the rest is zero.
    uint8_t d[21] = {};
    d[19] = c->sysValues[0];
    d[20] = c->sysValues[1];
    uint8_t st = 0;
    int rc = statusExchange(c, cmd::kInfoWrite, d, sizeof d, st);
    if (rc || st != 1) return fail(c, rc, "");
    return complete(c, "System Infomation write Completion", "System Infomation write Command Completion");
}

}  // namespace qmr::protocol
