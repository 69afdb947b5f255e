/*
 * Reads fixed-offset fields of a parameter image as little-endian values, where any byte past the
 * clamped size reads as 0. check walks the device slots, then their block-end ranges, timing
 * tables and timing sub-tables, and then the communication methods. It returns the first problem
 * it finds, so callers can rely on those offsets once it returns Ok.
 */
#include "core/prmview.h"

#include "core/trmark.h"

namespace qmr::app {

// Returns the untranslated text marked for the PrmView context; callers translate it.
const char* prmCheckText(PrmCheck c)
{
    switch (c) {
    case PrmCheck::Ok: return "";
    case PrmCheck::TooShort: return QT_TRANSLATE_NOOP("PrmView", "The parameter file is too short for a device description.");
    case PrmCheck::NoDevice: return QT_TRANSLATE_NOOP("PrmView", "The parameter file describes no device.");
    case PrmCheck::BlockTableOutside: return QT_TRANSLATE_NOOP("PrmView", "A device's block table lies outside the parameter file.");
    case PrmCheck::TimingTableOutside: return QT_TRANSLATE_NOOP("PrmView", "A device's timing table lies outside the parameter file.");
    case PrmCheck::SubTableOutside: return QT_TRANSLATE_NOOP("PrmView", "A timing sub-table lies outside the parameter file.");
    case PrmCheck::ZeroMethodClock: return QT_TRANSLATE_NOOP("PrmView", "A communication method of the parameter file has a clock of 0 Hz.");
    }
    return "";
}

// The size is clamped to the record's image array, so a larger file size cannot lead byte() past
// the array.
PrmView::PrmView(const PrmRecord& r)
    : img_(r.prmImage), size_(r.prmFileSize < sizeof r.prmImage ? r.prmFileSize : uint32_t(sizeof r.prmImage))
{
}

std::string PrmView::text(uint32_t off, uint32_t max) const
{
    std::string s;
    // Reading stops at a NUL, after max characters, or at the image's end, where byte() yields 0.
    for (uint32_t i = 0; i < max && byte(off + i); ++i) s += static_cast<char>(byte(off + i));
    return s;
}

int PrmView::methodCount() const
{
    int n = 0;
    while (n < kMethods && byte(methodOffset(n) + 1) != 0) ++n;
    return n;
}

CommMethod PrmView::method(int i) const
{
    CommMethod m;
    uint32_t o = methodOffset(i);
    m.byte0 = byte(o);
    m.code = byte(o + 1);
    m.flags = byte(o + 2);
    m.clock = u32(o + 4);
    m.name = text(o + 8, 24);
    return m;
}

DeviceEntry PrmView::device(int slot) const
{
    DeviceEntry d;
    uint32_t o = deviceOffset(slot);
    d.slot = slot;
    d.firstBlock = u16(o + 30);
    d.highestAddress = u32(o + 32);
    d.blocks = u16(o + 36);
    d.timingTable = byte(o + 38);
    d.name = text(o + 39, 25);
    return d;
}

PrmCheck PrmView::check() const
{
    // deviceOffset(kDevices) = 384 + 80 * 32 = 2944, which is where the block-end table starts. So
    // this test puts every device entry inside the image.
    if (size_ < deviceOffset(kDevices)) return PrmCheck::TooShort;
    bool any = false;
    for (int s = 0; s < kDevices; ++s) {
        DeviceEntry d = device(s);
        if (!d.blocks) continue;
        any = true;
        // kBlockEndCount is (7040 - 2944) / 4 = 1024 entries. A device's blocks, from firstBlock
        // up to firstBlock + blocks - 1, must fit both that table and the image.
        if (uint32_t(d.firstBlock) + d.blocks > kBlockEndCount || kBlockEnds + 4 * (uint32_t(d.firstBlock) + d.blocks) > size_)
            return PrmCheck::BlockTableOutside;
        // Tables are numbered from 1, so 0 is refused, and table n ends at 7040 + 400 * n.
        if (d.timingTable == 0 || kTimingTables + kTimingTableSize * uint32_t(d.timingTable) > size_)
            return PrmCheck::TimingTableOutside;
        const uint32_t lengths[3] = {30, 90, 8};
        for (int k = 0; k < 3; ++k) {
            uint32_t off = timingWord(d.timingTable, 50 + k);
            // Words 50 and 51 use 0xFFFF for "no table" and word 52 uses 0xFFFFFFFF. The
            // sub-tables hold 30, 90 and 8 words of 4 bytes.
            bool none = k < 2 ? off == 0xFFFF : off == 0xFFFFFFFF;
            // Testing off > size_ first keeps size_ - off from wrapping. Example: off = size_ -
            // 100 with k = 0 needs 120 bytes, so it is refused.
            if (!none && (off > size_ || size_ - off < 4 * lengths[k])) return PrmCheck::SubTableOutside;
        }
    }
    if (!any) return PrmCheck::NoDevice;
    // Timing words are converted with the method's fixed clock: 0 Hz has no cycles.
    for (int i = 0; i < methodCount(); ++i) {
        CommMethod m = method(i);
        // Only methods with flag bit 0 set are checked; the others may carry a clock of 0.
        if ((m.flags & 1) && m.clock == 0) return PrmCheck::ZeroMethodClock;
    }
    return PrmCheck::Ok;
}

}  // namespace qmr::app
