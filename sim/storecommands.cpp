// The simulated unit's store as its commands see it: the start's system
// information, the lists, parameter and setting files, the image, the log and
// the system values, the transfers in and out of them, the build number and
// the gang box's button mask.
#include <algorithm>
#include <cstring>

#include "checks/crc32.h"
#include "sim/bytes.h"
#include "sim/device.h"
#include "wire/commands.h"
#include "wire/settings.h"

namespace qmr::sim {

using namespace qmr::wire::cmd;
namespace settings = qmr::wire::settings;

// ---- what the unit keeps ------------------------------------------------------------
std::vector<uint8_t> Device::systemInformation() const
{
    std::vector<uint8_t> d(57, 0);
    d[1] = config_.kind;
    // Byte 0 stays zero. The kind is at byte 1, the default slot at byte 2 and the gang box's
    // firmware at bytes 3 and 4. Eight version words follow at 5–20, then the build at 21–22, the
    // eight position builds at 23–38, the image timestamp at 39–52 and the image CRC at 53–56,
    // high byte first.
    d[2] = store_.defaultSetting;
    if (config_.gang) {  // the gang box's own firmware, minor byte first
        d[3] = static_cast<uint8_t>(config_.gangVersion);
        d[4] = static_cast<uint8_t>(config_.gangVersion >> 8);
    }
    for (int i = 0; i < 8; ++i) {
        uint16_t v = config_.versions[static_cast<size_t>(i)];
        // A single unit reports a version only for position 0; the other seven words read 0xFFFF.
        // For example, 0x0205 gives bytes 5 and 6 as 0x02 and 0x05, followed by fourteen 0xFF
        // bytes.
        if (!config_.gang && i > 0) v = 0xFFFF;
        d[5 + 2 * i] = static_cast<uint8_t>(v >> 8);
        d[6 + 2 * i] = static_cast<uint8_t>(v);
    }
    d[21] = static_cast<uint8_t>(config_.build >> 8);
    d[22] = static_cast<uint8_t>(config_.build);
    for (int i = 0; i < 8; ++i) {  // build of each unit position
        // A position where present() is false reports build 0xFFFF, the same mark an empty version
        // word carries.
        uint16_t b = present(static_cast<size_t>(i)) ? config_.build : 0xFFFF;
        d[23 + 2 * i] = static_cast<uint8_t>(b >> 8);
        d[24 + 2 * i] = static_cast<uint8_t>(b);
    }
    if (store_.image) {
        // The copy is capped at 14 bytes, so it stops before the CRC at byte 53. A shorter
        // timestamp leaves the rest of the field zero.
        std::memcpy(&d[39], store_.image->timestamp.data(), std::min<size_t>(14, store_.image->timestamp.size()));
        uint32_t crc = store_.image->crc;
        for (int i = 0; i < 4; ++i) d[53 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    return d;
}

int Device::storedSlot(int n) const
{
    // Gives n only when it is within slots() and that slot holds a record; otherwise -1. This
    // includes the -1 that slotByte yields for a frame too short to carry the slot byte.
    return n >= 0 && static_cast<size_t>(n) < slots() && store_.settings[static_cast<size_t>(n)] ? n : -1;
}

const std::vector<uint8_t>* Device::defaultRecord() const
{
    // 0xFF, which is set when the default setting is deleted, or any index beyond the table means
    // there is no default. So does a slot that has been emptied.
    if (store_.defaultSetting >= store_.settings.size()) return nullptr;
    const auto& s = store_.settings[store_.defaultSetting];
    return s ? &*s : nullptr;
}

// A settings name entry: the number, the parameter file name and the
// setting file name (32 characters each).
std::vector<uint8_t> Device::settingsEntry(size_t slot) const
{
    std::vector<uint8_t> e(65, 0);
    // A slot with no record still gets an entry: its number followed by zeros in both name fields.
    e[0] = static_cast<uint8_t>(slot);
    const auto& s = store_.settings[slot];
    if (s) {
        std::memcpy(&e[1], s->data() + settings::kPrmName, settings::kPrmNameLength);
        std::memcpy(&e[33], s->data() + settings::kSettingName, settings::kSettingNameLength);
        if (e[33] == 0) e[33] = '?';  // a stored file always has a name
    }
    return e;
}

bool Device::storeCommand(const Frame& f)
{
    const auto& d = f.data;
    // Gives the k-th data byte, or -1 when the frame is shorter, so a missing argument falls into
    // the range checks below.
    auto slotByte = [&](size_t k) -> int { return d.size() > k ? d[k] : -1; };
    switch (f.command) {
    case kStart: {
        // Answers OK, then queues three answers for kNext in order: 512 bytes of text holding up
        // to 64 bytes of the image name, the system information, and a closing OK status frame.
        answerStatus(kStart, QMR_ST_OK);
        // Every listing clears next_ before it queues, so the rest of an earlier listing that was
        // only partly read is dropped.
        next_.clear();
        std::vector<uint8_t> text(512, 0);
        if (store_.image) std::memcpy(text.data(), store_.image->name.data(), std::min<size_t>(store_.image->name.size(), 64));
        queueNext(text);
        queueNext(systemInformation());
        next_.push_back(statusFrame(kNext, QMR_ST_OK));
        break;
    }
    case kPrmList: {
        uint8_t a[2] = {QMR_ST_OK, static_cast<uint8_t>(store_.prm.size())};
        answer(kPrmList, a, 2);
        next_.clear();
        for (const auto& [id, img] : store_.prm) {
            // Each 36-byte entry holds the 4-byte identity, high byte first, then up to 30 bytes
            // taken from offset 16 of the stored file. The empty entry queued after the loop ends
            // the list.
            std::vector<uint8_t> e(36, 0);
            for (int i = 0; i < 4; ++i) e[i] = static_cast<uint8_t>(id >> (24 - 8 * i));
            if (img.size() > 16) std::memcpy(&e[4], img.data() + 16, std::min<size_t>(30, img.size() - 16));
            queueNext(e);
        }
        queueNext({});
        break;
    }
    case kPrmUpload: {
        if (d.size() < 4 || !store_.prm.count(be32(d.data()))) {
            answerStatus(kPrmUpload, QMR_ST_NO_PRM);
            break;
        }
        answerStatus(kPrmUpload, QMR_ST_OK);
        next_.clear();
        std::vector<uint8_t> img = store_.prm[be32(d.data())];
        // Only the copy is padded to 16384 bytes. It is served as 32 chunks of 512 bytes, and the
        // stored file keeps its own length.
        img.resize(16384, 0);
        for (size_t i = 0; i < 32; ++i) queueNext(std::vector<uint8_t>(img.begin() + 512 * i, img.begin() + 512 * (i + 1)));
        break;
    }
    case kPrmDownload: {
        if (d.size() < 4) {
            answerStatus(kPrmDownload, QMR_ST_UNCLEAR);
        } else if (!store_.prm.count(be32(d.data())) && store_.prm.size() >= Store::kMaxPrm) {
            answerStatus(kPrmDownload, QMR_ST_NO_ROOM);
        } else {
            // Starts a receive. kPrmData frames append to rx_, and kEnd stores the result under
            // rxId_ in endTransfer.
            receiving_ = Receiving::Prm;
            rxId_ = be32(d.data());
            rx_.clear();
            answerStatus(kPrmDownload, QMR_ST_OK);
        }
        break;
    }
    case kSetList: {
        answerStatus(kSetList, QMR_ST_OK);
        next_.clear();
        // Every slot is listed, empty ones included, followed by an empty end marker.
        for (size_t i = 0; i < slots(); ++i) queueNext(settingsEntry(i));
        queueNext({});
        break;
    }
    case kSetDownload: {
        int n = slotByte(0);
        // Unlike upload and delete, a download may target an empty slot. A frame with no slot byte
        // gives -1 and is answered NO_ROOM.
        if (n < 0 || static_cast<size_t>(n) >= slots()) {
            answerStatus(kSetDownload, QMR_ST_NO_ROOM);
            break;
        }
        receiving_ = Receiving::Settings;
        rxSlot_ = static_cast<uint8_t>(n);
        rx_.clear();
        answerStatus(kSetDownload, QMR_ST_OK);
        break;
    }
    case kSetUpload: {
        int n = storedSlot(slotByte(0));
        if (n < 0) {
            answerStatus(kSetUpload, QMR_ST_NO_SET);
            break;
        }
        answerStatus(kSetUpload, QMR_ST_OK);
        next_.clear();
        const auto& rec = *store_.settings[static_cast<size_t>(n)];
        // Relies on every stored record being 16384 bytes, which endTransfer ensures by padding,
        // so the 32 chunks of 512 bytes stay inside it.
        for (size_t i = 0; i < 32; ++i) queueNext(std::vector<uint8_t>(rec.begin() + 512 * i, rec.begin() + 512 * (i + 1)));
        break;
    }
    case kSetDelete: {
        int n = storedSlot(slotByte(0));
        if (n < 0) {
            answerStatus(kSetDelete, QMR_ST_NO_SET);
            break;
        }
        store_.settings[static_cast<size_t>(n)].reset();
        // After the default is deleted there is none (0xFF), and device operations answer
        // NO_DEFAULT until another slot is made the default.
        if (store_.defaultSetting == n) store_.defaultSetting = 0xFF;
        // The slot stays cleared in memory even when persist fails; the status only reports
        // whether the save worked.
        answerStatus(kSetDelete, persist() ? QMR_ST_OK : QMR_ST_NAND_PROGRAM);
        break;
    }
    case kSetDefaultGet: {
        uint8_t v = store_.defaultSetting;
        answer(kSetDefaultGet, &v, 1);
        break;
    }
    case kSetDefaultSet: {
        int n = storedSlot(slotByte(0));
        if (n < 0) {
            answerStatus(kSetDefaultSet, QMR_ST_NO_SET);
        } else if (store_.defaultSetting == n) {
            // Asking for the current default again changes and saves nothing.
            answerStatus(kSetDefaultSet, QMR_ST_ALREADY_DEFAULT);
        } else {
            store_.defaultSetting = static_cast<uint8_t>(n);
            answerStatus(kSetDefaultSet, persist() ? QMR_ST_OK : QMR_ST_NAND_PROGRAM);
        }
        break;
    }
    case kHexDownload:
        // An image arrives as kHexData frames in three stages, the name, then a header of at least
        // 17 bytes, then the data, and kEnd closes it. kHexDownload resets the image being built.
        receiving_ = Receiving::HexName;
        rxImage_ = StoredImage{};
        answerStatus(kHexDownload, QMR_ST_OK);
        break;
    case kHexData:
        if (receiving_ == Receiving::HexName) {
            rxImage_.name.assign(d.begin(), d.end());
            receiving_ = Receiving::HexHeader;
        } else if (receiving_ == Receiving::HexHeader && d.size() >= 17) {
            rxImage_.kind = d[0];
            rxImage_.start = be32(&d[1]);
            rxImage_.end = be32(&d[5]);
            rxImage_.size = be32(&d[9]);
            rxImage_.crc = be32(&d[13]);
            // At most bytes 17 to 30 are kept, which is the 14 bytes systemInformation reports.
            rxImage_.timestamp.assign(d.begin() + 17, d.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(d.size(), 31)));
            rxImage_.data.clear();
            // The reservation is bounded by kImageMax, so a huge declared size reserves no more
            // than the cap.
            rxImage_.data.reserve(std::min(rxImage_.size, kImageMax));
            receiving_ = Receiving::HexData;
        } else if (receiving_ == Receiving::HexData) {
            // Takes only what the declared size still lacks and what still fits under kImageMax;
            // the surplus is dropped. For example, with a size of 1000 and 900 bytes held, a
            // 512-byte frame adds 100.
            size_t room = rxImage_.size > rxImage_.data.size() ? rxImage_.size - rxImage_.data.size() : 0;
            size_t take = std::min({room, d.size(), static_cast<size_t>(kImageMax) - std::min<size_t>(kImageMax, rxImage_.data.size())});
            rxImage_.data.insert(rxImage_.data.end(), d.begin(), d.begin() + static_cast<std::ptrdiff_t>(take));
        }
        break;  // image frames are not answered
    case kPrmData:
    case kSetData:
        if ((f.command == kPrmData && receiving_ == Receiving::Prm) ||
            (f.command == kSetData && receiving_ == Receiving::Settings)) {
            // A frame that would take rx_ past 23712 bytes is dropped whole but still answered OK.
            if (rx_.size() + d.size() <= 23712) rx_.insert(rx_.end(), d.begin(), d.end());
            answerStatus(f.command, QMR_ST_OK);
        } else {
            // A data frame that does not match the download in progress is answered UNCLEAR.
            answerStatus(f.command, QMR_ST_UNCLEAR);
        }
        break;
    case kFirmwareStart:
    case kUnitFirmwareStart:
        receiving_ = Receiving::Firmware;
        // Remembers which start began the transfer, so that the data frames answer in the same
        // shape. The firmware bytes themselves are acknowledged but never kept.
        firmwareAnswer_ = f.command;
        rx_.clear();
        if (f.command == kUnitFirmwareStart) {
            // The unit firmware start answers OK followed by one byte per position, 1 where a unit
            // is present.
            std::vector<uint8_t> a(9, 0);
            a[0] = QMR_ST_OK;
            for (size_t i = 0; i < 8; ++i) a[1 + i] = present(i) ? 1 : 0;
            answer(f.command, a.data(), 9);
        } else {
            answerStatus(f.command, QMR_ST_OK);
        }
        break;
    case kFirmwareData:
        if (receiving_ != Receiving::Firmware) {
            answerStatus(kFirmwareData, QMR_ST_UNCLEAR);
        } else if (firmwareAnswer_ == kUnitFirmwareStart) {
            std::vector<uint8_t> a(9, 0);
            a[0] = QMR_ST_OK;
            for (size_t i = 0; i < 8; ++i) a[1 + i] = present(i) ? 1 : 0;
            answer(kFirmwareData, a.data(), 9);
        } else {
            answerStatus(kFirmwareData, QMR_ST_OK);
        }
        break;
    case kEnd:
        endTransfer(kEnd);
        break;
    case kNext:
        // Each kNext hands out one queued answer in order; with nothing queued it answers UNCLEAR.
        if (next_.empty()) {
            answerStatus(kNext, QMR_ST_UNCLEAR);
        } else {
            auto a = std::move(next_.front());
            next_.pop_front();
            emit(a);
        }
        break;
    case kHexUpload:
    case kHexInfo: {
        if (!store_.image) {
            answerStatus(f.command, QMR_ST_NO_HEX);
            break;
        }
        answerStatus(f.command, QMR_ST_OK);
        next_.clear();
        // Both begin with the image name and its start, end and size; the
        // upload goes on with the image, the information with its CRC.
        const auto& im = *store_.image;
        std::vector<uint8_t> name(512, 0);
        // At most 511 bytes of the name are copied, so the 512-byte block always ends in a zero.
        std::memcpy(name.data(), im.name.data(), std::min<size_t>(511, im.name.size()));
        queueNext(name);
        std::vector<uint8_t> desc;
        // Start, end and size are written as big-endian 32-bit words. The information adds the
        // CRC, the kind and a zero byte, 14 bytes in all, followed by an end marker.
        putBe32(desc, im.start);
        putBe32(desc, im.end);
        putBe32(desc, im.size);
        if (f.command == kHexInfo) {
            putBe32(desc, im.crc);
            desc.push_back(im.kind);
            desc.push_back(0);
            queueNext(desc);
            queueNext({});
            break;
        }
        queueNext(desc);
        // The upload queues the image in 512-byte blocks, with the last block padded with 0xFF. No
        // end marker follows the blocks.
        for (size_t off = 0; off < im.data.size(); off += 512) {
            std::vector<uint8_t> b(512, 0xFF);
            std::copy(im.data.begin() + static_cast<std::ptrdiff_t>(off),
                      im.data.begin() + static_cast<std::ptrdiff_t>(std::min(im.data.size(), off + 512)), b.begin());
            queueNext(b);
        }
        break;
    }
    case kHexChecksum: {
        if (!store_.image) {
            answerStatus(kHexChecksum, QMR_ST_NO_HEX);
            break;
        }
        uint32_t sum = 0;
        // The 32-bit sum is cut to its low 16 bits. For example, bytes 0xFF and 0x02 give 0x0101.
        for (uint8_t b : store_.image->data) sum += b;
        std::vector<uint8_t> a;
        putBe16(a, static_cast<uint16_t>(sum));
        answer(kHexChecksum, a.data(), 2);
        break;
    }
    case kLogClear:
        store_.okCount = store_.ngCount = 0;
        store_.ngList.fill(0);
        answerStatus(kLogClear, persist() ? QMR_ST_OK : QMR_ST_NAND_PROGRAM);
        break;
    case kInfoRead: {
        // One answer serves both readers: the system-information values at
        // data bytes 19 and 20, the log information from byte 21 on.
        std::vector<uint8_t> a(21, 0);
        // Bytes 1 to 18 stay zero. The appends place the OK count at 21–24 and the NG count at
        // 25–28, followed by each NG reason as a 16-bit word.
        a[0] = QMR_ST_OK;
        a[19] = store_.sysValues[0];
        a[20] = store_.sysValues[1];
        putBe32(a, store_.okCount);
        putBe32(a, store_.ngCount);
        for (uint16_t c : store_.ngList) putBe16(a, c);
        answer(kInfoRead, a.data(), static_cast<uint16_t>(a.size()));
        break;
    }
    case kInfoWrite: {
        bool saved = true;
        // A frame of 21 bytes or more updates and saves the two values, but the status is OK only
        // for exactly 21 bytes.
        if (d.size() >= 21) {
            store_.sysValues[0] = d[19];
            store_.sysValues[1] = d[20];
            saved = persist();
        }
        answerStatus(kInfoWrite, d.size() != 21 ? QMR_ST_UNCLEAR : saved ? QMR_ST_OK : QMR_ST_NAND_PROGRAM);
        break;
    }
    case kBuildNo: {
        std::vector<uint8_t> a;
        putBe16(a, config_.build);
        if (config_.gang) {
            // Reports a press when one is pending. With autoButton set and no mask, it reports a
            // press at every query. Reading the state consumes a pending press.
            a.push_back(buttons_ || (config_.autoButton && !buttonMask_) ? 1 : 0);  // the gang box adds its start-button state
            buttons_ = 0;
        }
        answer(kBuildNo, a.data(), static_cast<uint16_t>(a.size()));
        break;
    }
    case kButtonMask:
        if (!config_.gang) {
            answerStatus(kButtonMask, QMR_ST_UNCLEAR);
            break;
        }
        // A frame with no data clears the mask. Any nonzero mask drops a press that has not been
        // reported yet.
        buttonMask_ = d.empty() ? 0 : d[0];
        if (buttonMask_) buttons_ = 0;
        answerStatus(kButtonMask, QMR_ST_OK);
        break;
    case kQuit:
        break;  // the program closes; nothing is answered
    // False tells the caller that this command is not one of the store's.
    default: return false;
    }
    return true;
}

void Device::endTransfer(uint8_t command)
{
    Receiving r = receiving_;
    // The receive ends and the queue empties before any check, so an end that fails still leaves
    // no transfer in progress.
    receiving_ = Receiving::None;
    next_.clear();
    switch (r) {
    case Receiving::Prm: {
        std::vector<uint8_t> img = rx_;
        // A parameter file under 10 bytes is not stored, yet when the save works it gets the same
        // empty answer as a stored one.
        if (img.size() >= 10) store_.prm[rxId_] = std::move(img);
        if (persist()) answer(command, nullptr, 0);
        else answerStatus(command, QMR_ST_NAND_PROGRAM);
        return;
    }
    case Receiving::Settings: {
        std::vector<uint8_t> rec = rx_;
        // Padding keeps the identity read and later uploads in bounds. When the record's identity
        // names no stored parameter file, nothing is stored.
        rec.resize(16384, 0);
        if (!store_.prm.count(be32(&rec[settings::kPrmIdentity]))) {  // a settings file needs its parameter file
            answerStatus(command, QMR_ST_NO_PRM);
            return;
        }
        store_.settings[rxSlot_] = std::move(rec);
        store_.defaultSetting = rxSlot_;  // the setting just registered is the one the unit runs
        if (persist()) answer(command, nullptr, 0);
        else answerStatus(command, QMR_ST_NAND_PROGRAM);
        return;
    }
    case Receiving::HexName:
    case Receiving::HexHeader:
    case Receiving::HexData: {
        // The size is checked against kImageMax first. The data must then be exactly the declared
        // size and match the bzip2 CRC-32. Any failure keeps the previous image.
        if (rxImage_.size > kImageMax) {
            answerStatus(command, QMR_ST_HEX_TOO_BIG);
            return;
        }
        if (rxImage_.data.size() != rxImage_.size ||
            checks::crc32Bzip2(rxImage_.data.data(), rxImage_.data.size()) != rxImage_.crc) {
            answerStatus(command, QMR_ST_CRC);
            return;
        }
        store_.image = std::move(rxImage_);
        // Resets the moved-from image to an empty state.
        rxImage_ = StoredImage{};
        answerStatus(command, persist() ? QMR_ST_OK : QMR_ST_NAND_PROGRAM);
        return;
    }
    case Receiving::Firmware:
        // A firmware transfer ends with OK and nothing written.
        answerStatus(command, QMR_ST_OK);
        return;
    case Receiving::None:
        // A kEnd with no transfer in progress gets an empty answer.
        answer(command, nullptr, 0);
        return;
    }
}

}  // namespace qmr::sim
