/*
 * Builds the main form's texts from a settings record. summarizeSetup works on a copy, converts a
 * version-1 copy when the parameter record passes its check, then fills the setting, parameter and
 * device names, and fills the method, speed, voltage, oscillator and mode texts only when
 * setupInfoValid is true. The timestamp, CRC and digit-grouping functions stand alone and share no
 * state.
 */
#include "core/summary.h"

#include <cstdio>
#include <cstring>

#include "core/trmark.h"
#include "core/setupmodel.h"

namespace qmr::app {

namespace {

// Stops at the first NUL or after max bytes, so a field that fills its whole size without a
// terminator is still read within bounds.
std::string fixedText(const char* p, size_t max)
{
    size_t n = 0;
    while (n < max && p[n]) ++n;
    return std::string(p, n);
}

std::string format(const char* f, auto... args)
{
    char b[128];
    std::snprintf(b, sizeof b, f, args...);
    return b;
}

}  // namespace

std::string groupDigits(uint32_t value)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three:
        // 12000000 has 8 digits, so commas fall before i = 2 and i = 5, giving 12,000,000.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

SetupSummary summarizeSetup(const SetRecord& r, const PrmRecord* prm, bool setupInfoValid, const Translate& translate)
{
    auto t = [&](const char* text) { return translate ? translate("Summary", text) : std::string(text); };
    SetupSummary s;
    SetRecord rec = r;
    // Only the local copy is converted. The caller's record is never changed, and the result of
    // convertVersion1 is not looked at.
    if (rec.formatVersion == 1 && prm) {
        PrmView view(*prm);
        if (view.check() == PrmCheck::Ok) convertVersion1(rec, view);
    }
    s.setting = fixedText(rec.setFileName, sizeof rec.setFileName);
    s.parameter = fixedText(reinterpret_cast<const char*>(rec.prmIdent) + 14, sizeof rec.prmIdent - 14);
    if (prm) {
        PrmView view(*prm);
        // The name is read only when the record is long enough for deviceOffset(kDevices) and the
        // slot is below kDevices. Otherwise the device text stays empty.
        if (view.size() >= view.deviceOffset(PrmView::kDevices) && rec.deviceSlot < PrmView::kDevices)
            s.device = view.device(rec.deviceSlot).name;
    }
    if (!setupInfoValid) return s;

    // Codes 3 and 4 show the baud rate, and codes 1, 2 and 5 show the clock. Any other code leaves
    // both method and speed empty.
    switch (rec.commMethod) {
    case 2:
        s.method = "SIO+H/S";
        s.speed = groupDigits(rec.clockHz.get()) + " Hz";
        break;
    case 3:
    case 4:
        s.method = "UART";
        s.speed = groupDigits(rec.baudRate.get()) + " bps";
        break;
    case 1:
    case 5:
        s.method = "SIO";
        s.speed = groupDigits(rec.clockHz.get()) + " Hz";
        break;
    default: break;
    }
    // Any byte other than '3' or 'P' reads as the target's voltage.
    s.voltage = rec.supplyVoltage == '3'   ? t(QT_TRANSLATE_NOOP("Summary", "3.3V Output"))
                : rec.supplyVoltage == 'P' ? t(QT_TRANSLATE_NOOP("Summary", "5.0V Output"))
                                           : t(QT_TRANSLATE_NOOP("Summary", "Target voltage"));
    uint8_t deviceClass = rec.classBlock[0], subtype = rec.classBlock[5];
    if (deviceClass == 3 && subtype == 1) {
        s.oscillator = t(QT_TRANSLATE_NOOP("Summary", "Internal"));
    } else {
        uint8_t m = rec.oscMultiplier;
        s.oscillator = groupDigits(rec.oscHz.get());
        // Each nibble of the multiplier byte is one digit, so 0x45 shows as " * 4.5 ". A byte of 0
        // shows as " * 1.0".
        s.oscillator += m ? format(" * %0d.%0d ", m >> 4, m & 15) : std::string(" * 1.0");
        if (rec.oscSource == 0) s.oscillator += "  " + t(QT_TRANSLATE_NOOP("Summary", "On Target"));
    }
    // The end address is shown in at least five hex digits: 0x1FFFF gives "Block 00000 - 1FFFF".
    s.mode = rec.operationMode == 1 ? t(QT_TRANSLATE_NOOP("Summary", "Block")) + format(" 00000 - %05X", rec.endBlockAddress.get())
                                    : t(QT_TRANSLATE_NOOP("Summary", "Chip"));
    return s;
}

std::string hexTimestampText(const char* stamp, bool english)
{
    // With a bound of 15, strnlen tells a stamp of exactly 14 characters apart from a longer one
    // without reading further. A null or wrong-length stamp gives empty text.
    if (!stamp || strnlen(stamp, 15) != 14) return {};
    std::string y(stamp, 4), mo(stamp + 4, 2), d(stamp + 6, 2), h(stamp + 8, 2), mi(stamp + 10, 2), se(stamp + 12, 2);
    // English swaps the year and day fields and keeps the month in the middle.
    const std::string& a = english ? d : y;
    const std::string& c = english ? y : d;
    return a + "/" + mo + "/" + c + " " + h + ":" + mi + ":" + se;
}

std::string isoTimestampText(const char* stamp)
{
    if (!stamp || strnlen(stamp, 15) != 14) return {};
    const std::string t(stamp, 14);
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(8, 2) + ":" + t.substr(10, 2) + ":" +
           t.substr(12, 2);
}

// A CRC of 0 counts as no CRC and shows as empty text.
std::string hexCrcText(uint32_t crc) { return crc ? format("%08X", crc) : std::string(); }

}  // namespace qmr::app
