/*
 * Helpers without state that turn unit and image data into what the programs write or show. They
 * cover S-record files, the checksum display and its CRC sums, the choice and path of the
 * intermediate firmware, signature lengths, image time stamps, serial-number stepping, parsing and
 * printing, and version texts. The serial parsers differ in what they accept: parseSerialAddress
 * goes through parseHexNumber and so takes blanks and a 0x prefix, while the data parsers take
 * bare hex digits only.
 */
#include "core/images.h"

#include "core/inputfile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/numbers.h"
#include "core/trmark.h"
#include "checks/crc32.h"

namespace qmr::app {

std::string sRecordText(const uint8_t* buffer, size_t bufferSize, uint32_t start, uint32_t end)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Each 16-byte record makes one 48-character line; the extra 16 bytes hold the end line.
    if (end > start) out.reserve((size_t(end - start) + 15) / 16 * 48 + 16);
    char line[48];
    // offset is 64-bit so that an end near 0xFFFFFFFF cannot wrap the loop counter.
    for (uint64_t offset = start; offset < end; offset += 16) {
        uint8_t rec[21];
        // 0x15 = 21 is the S-record byte count: 4 address bytes, 16 data bytes and the checksum
        // byte.
        rec[0] = 0x15;
        // The address goes in big-endian order, high byte first.
        for (int i = 0; i < 4; ++i) rec[1 + i] = static_cast<uint8_t>(offset >> (24 - 8 * i));
        for (int i = 0; i < 16; ++i) {
            uint64_t at = offset - start + uint64_t(i);
            // Positions past the buffer's end are padded with 0xFF.
            rec[5 + i] = at < bufferSize ? buffer[at] : 0xFF;
        }
        unsigned sum = 0;
        for (uint8_t b : rec) sum += b;
        line[0] = 'S';
        line[1] = '3';
        for (int i = 0; i < 21; ++i) {
            line[2 + 2 * i] = kHex[rec[i] >> 4];
            line[3 + 2 * i] = kHex[rec[i] & 15];
        }
        // The S-record checksum is the ones' complement of the low byte of the sum over count,
        // address and data.
        uint8_t cs = static_cast<uint8_t>(~sum);
        line[44] = kHex[cs >> 4];
        line[45] = kHex[cs & 15];
        line[46] = '\r';
        line[47] = '\n';
        out.append(line, sizeof line);
    }
    out += "S70500000F10DB\r\n";
    return out;
}

Fp4Sums fp4Sums(const uint8_t* upload, uint32_t size)
{
    constexpr uint32_t k1M = 0x100000, k2M = 0x200000;
    std::vector<uint8_t> work(k2M, 0xFF);
    // A null upload leaves the whole area at 0xFF. Bytes past 2 MB are ignored.
    if (upload) std::memcpy(work.data(), upload, size < k2M ? size : k2M);
    Fp4Sums s;
    s.crc1m = checks::crc32Mpeg2(work.data(), k1M);
    s.crc2m = checks::crc32Mpeg2(work.data(), k2M);
    return s;
}

std::string checksumDisplayText(uint32_t size, const std::string& unitChecksum, const Fp4Sums& sums, const Translate& translate)
{
    auto t = [&](const char* text) { return translate ? translate("Checksum", text) : std::string(text); };
    char c1[16], c2[16];
    std::snprintf(c1, sizeof c1, "%08X", sums.crc1m);
    std::snprintf(c2, sizeof c2, "%08X", sums.crc2m);
    // snprintf cuts off a translation longer than 511 characters rather than writing past out.
    char out[512];
    // The bounds are inclusive: exactly 0x100000 bytes still shows both sums, and 0x100001 shows
    // only the 2 MB sum.
    if (size <= 0x100000) {
        std::string f = t(QT_TRANSLATE_NOOP("Checksum", "\nDevice Checksum      : %s\nFP4 Algorithm\n  CRC sum(32bit:1M)  : %s\n  CRC sum(32bit:2M)  : %s"));
        std::snprintf(out, sizeof out, f.c_str(), unitChecksum.c_str(), c1, c2);
    } else if (size <= 0x200000) {
        std::string f = t(QT_TRANSLATE_NOOP("Checksum", "\nDevice Checksum      : %s\nFP4 Algorithm\n  CRC sum(32bit:1M)  : --Over--\n  CRC sum(32bit:2M)  : %s"));
        std::snprintf(out, sizeof out, f.c_str(), unitChecksum.c_str(), c2);
    } else {
        std::string f = t(QT_TRANSLATE_NOOP("Checksum", "\nDevice Checksum       : %s    "));
        std::snprintf(out, sizeof out, f.c_str(), unitChecksum.c_str());
    }
    return out;
}

std::string intermediateFirmwarePath(const std::string& programFolder)
{
    const std::string name = "QMTemp120.hex";
    // An empty folder stands for the current directory.
    std::string beside = (programFolder.empty() ? std::string(".") : programFolder) + "/" + name;
    if (checkInputFile(beside) == InputFile::Ok) return beside;
    // bin/ and libexec/quillmarker/ of an installation find share/quillmarker.
    for (const char* up : {"/../share/quillmarker/", "/../../share/quillmarker/"}) {
        std::string installed = (programFolder.empty() ? std::string(".") : programFolder) + up + name;
        if (checkInputFile(installed) == InputFile::Ok) return installed;
    }
    // The fallback is the path beside the program, so a later error still names a location.
    return beside;
}

namespace {
constexpr uint16_t kFirstLargeFirmwareVersion = 0x0204;
constexpr uint32_t kLargeFirmware = 0xE000;
}  // namespace

bool needsIntermediateFirmware(uint16_t unitVersion, uint32_t imageSize)
{
    // The comparison is strict: an image of exactly 0xE000 bytes goes straight to a single unit,
    // yet the gang rule below counts it as large.
    return unitVersion < kFirstLargeFirmwareVersion && imageSize > kLargeFirmware;
}

bool gangNeedsIntermediateFirmware(const uint16_t (&unitVersions)[8], uint32_t imageSize)
{
    bool old = false;
    // 0xFFFF marks an empty position and never counts as old. One old unit is enough.
    for (uint16_t v : unitVersions) old |= v != 0xFFFF && v < kFirstLargeFirmwareVersion;
    return old && imageSize >= kLargeFirmware;
}

size_t signatureLength(uint8_t family, bool gangBox)
{
    // Example: family 3 gives 10 + 17 = 27 for the gang box, and an unknown family gives 10.
    if (gangBox) return 10 + (family == 1 ? 6 : family == 2 ? 7 : family == 3 ? 17 : 0);
    return family == 2 ? 17 : family == 3 ? 27 : 16;
}

void imageFileStamp(const HexProgressRecord& r, char out[15])
{
    // Casting and then taking the modulo keeps each field within its width, even for negative
    // values. So the 14 digits plus the NUL always fit out[15].
    auto part = [](int32_t v, unsigned range) { return static_cast<unsigned>(v) % range; };
    std::snprintf(out, 15, "%04u%02u%02u%02u%02u%02u", part(r.year, 10000), part(r.month, 100), part(r.day, 100),
                  part(r.hour, 100), part(r.minute, 100), part(r.second, 100));
}

uint32_t stepSerial(uint32_t value, int sizeBytes, int step)
{
    // A negative step becomes a downward count of its size. Example: step -1 from 0x00 with size 1
    // gives 0xFF.
    return static_cast<uint32_t>(serialAt(value, sizeBytes, step < 0, static_cast<uint32_t>(step < 0 ? -step : step)));
}

uint64_t serialAt(uint64_t value, int sizeBytes, bool down, uint32_t steps)
{
    // Eight bytes use full 64-bit arithmetic, so the low word carries into or borrows from the
    // high word.
    if (sizeBytes >= 8) return down ? value - steps : value + steps;
    // Every size other than 1 and 2 gets the 32-bit mask. Example: size 2, low word 0xFFFF, up 1
    // gives 0x0000, and the high word stays as it was.
    const uint32_t mask = sizeBytes == 1 ? 0xFFu : sizeBytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    const uint32_t low = static_cast<uint32_t>(value);
    const uint32_t next = (down ? low - steps : low + steps) & mask;
    return (value & 0xFFFFFFFF00000000ull) | next;
}

std::string serialText(uint64_t value, int sizeBytes)
{
    char b[24];
    const auto low = static_cast<unsigned>(value & 0xFFFFFFFFu);
    switch (sizeBytes) {
    case 8: std::snprintf(b, sizeof b, "%08x%08x", static_cast<unsigned>(value >> 32), low); break;
    case 4: std::snprintf(b, sizeof b, "%08x", low); break;
    case 2: std::snprintf(b, sizeof b, "%04x", low); break;
    // Sizes other than 8, 4 and 2 print with %02x, which grows past two digits only when the low
    // word exceeds 0xFF.
    default: std::snprintf(b, sizeof b, "%02x", low); break;
    }
    return b;
}

bool parseSerialData64(const std::string& text, int sizeBytes, uint64_t& data)
{
    if (sizeBytes < 8) {
        uint32_t v = 0;
        if (!parseSerialData(text, sizeBytes, v)) return false;
        data = v;
        return true;
    }
    // No 0x prefix or blanks are taken here. Sixteen digits fill 64 bits, so no overflow check is
    // needed. Example: "1234567890" gives high word 0x12 and low word 0x34567890.
    if (text.empty() || text.size() > 16) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    data = v;
    return true;
}

bool parseSerialAddress(const std::string& text, int sizeBytes, uint32_t highest, uint32_t& address)
{
    // Read whole: "7fZ" is no address (never 0x7F).
    const std::optional<uint64_t> v = parseHexNumber(text, 0xFFFFFFFFu);
    // The sum is taken in 64 bits, so it cannot wrap. Example: size 4 with highest 0xFFFF accepts
    // 0xFFFC (ending at 0xFFFF) and refuses 0xFFFD.
    if (!v || *v + uint64_t(sizeBytes) - 1 > highest) return false;
    address = static_cast<uint32_t>(*v);
    return true;
}

bool parseSerialData(const std::string& text, int sizeBytes, uint32_t& data)
{
    // At most eight digits keep v within 32 bits. Sizes other than 1 and 2 take any such value.
    if (text.empty() || text.size() > 8) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    if (sizeBytes == 1 && v >= 256) return false;
    if (sizeBytes == 2 && v > 0xFFFF) return false;
    data = static_cast<uint32_t>(v);
    return true;
}

std::string firmwareVersionText(unsigned major, unsigned minor, unsigned build)
{
    char b[48];
    // The major number prints in hex, the minor and build in decimal: 2, 4 and 17 give
    // "2.04(Build0017)".
    std::snprintf(b, sizeof b, "%x.%02d(Build%04d)", major, minor, build);
    return b;
}

std::string libraryVersionText(int version)
{
    std::string digits = std::to_string(version);
    // A negative number gets no dot: -5 gives "V-5".
    if (digits.empty() || digits[0] == '-') return "V" + digits;
    // Example: 120 gives "V1.20", and a single digit 7 gives "V7.".
    return "V" + digits.substr(0, 1) + "." + digits.substr(1);
}

std::string serialNumberText(const char* text, size_t max)
{
    char s[20] = {};
    // Copying stops at the first NUL, at max or at 19 characters. s starts zeroed, so it is always
    // terminated. A short text leaves the later fields empty: "ABCDEF" gives "ABCD-EF--".
    for (size_t i = 0; i < max && i < 19 && text[i]; ++i) s[i] = text[i];
    char b[32];
    std::snprintf(b, sizeof b, "%4.4s-%6.6s-%6.6s-%3.3s", s, s + 4, s + 10, s + 16);
    return b;
}

}  // namespace qmr::app
