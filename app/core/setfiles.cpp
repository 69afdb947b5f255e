/*
 * Applies the file rules for setting and parameter files: it names a setting file from a chosen
 * path, recognizes a parameter path, checks a parameter image's CRC and version, and tells what
 * 16384 bytes read as a setting file are. Both checks read a little-endian CRC from bytes 2..5 and
 * compare it with the CRC of every byte from 6 to the end. readSetFile and writeSetFile move a
 * SetRecord whole through readWholeFile and writeWholeFile, and a file is accepted only at exactly
 * the record's size.
 */
#include "core/setfiles.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "checks/crc32.h"

namespace qmr::app {

std::string setFilePathFor(const std::string& chosen)
{
    size_t slash = chosen.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The dot is searched for only within the last path component, so dir.v/abc ignores the
    // folder's dot and gives dir.v/abc.set.
    size_t dot = chosen.find('.', nameStart);
    if (dot == std::string::npos) return chosen + ".set";
    return chosen.substr(0, dot + 1) + "set";
}

bool isParameterFilePath(const std::string& path)
{
    return path.size() >= 3 && path.compare(path.size() - 3, 3, "prs") == 0;
}

PrmFileCheck checkParameterRecord(const PrmRecord& record)
{
    const uint8_t* img = record.prmImage;
    uint32_t stored = uint32_t(img[2]) | (uint32_t(img[3]) << 8) | (uint32_t(img[4]) << 16) | (uint32_t(img[5]) << 24);
    if (checks::crc32Zip(img + 6, 16384 - 6) != stored) return PrmFileCheck::ChecksumError;
    // The version is checked only once the CRC holds, so a damaged file reports ChecksumError even
    // when its first byte is 5 or more.
    if (img[0] >= 5) return PrmFileCheck::TooNew;
    return PrmFileCheck::Ok;
}

SetFileKind setFileKind(const SetRecord& r)
{
    const auto* img = reinterpret_cast<const uint8_t*>(&r);
    const uint32_t stored = uint32_t(img[2]) | (uint32_t(img[3]) << 8) | (uint32_t(img[4]) << 16) | (uint32_t(img[5]) << 24);
    // Bytes whose whole body passes the CRC are taken to be a parameter file before any setting
    // field is read.
    if (checks::crc32Zip(img + 6, sizeof r - 6) == stored) return SetFileKind::ParameterFile;
    // The name: up to its first zero, no control characters, not only blanks.
    size_t n = 0;
    bool blank = true;
    for (; n < sizeof r.setFileName && r.setFileName[n]; ++n) {
        const auto ch = static_cast<unsigned char>(r.setFileName[n]);
        if (ch < 0x20 || ch == 0x7F) return SetFileKind::NotASetting;
        blank &= ch == ' ';
    }
    if (n == 0 || blank || r.formatVersion == 0) return SetFileKind::NotASetting;
    // Its parameter file's name (inside the identification block it copies) is a file name.
    const uint8_t* prmName = r.prmIdent + (0x10 - offsetof(SetRecord, prmIdent));
    size_t k = 0;
    for (; k < 30 && prmName[k]; ++k)
        if (prmName[k] < 0x20 || prmName[k] > 0x7E) return SetFileKind::NotASetting;
    if (k == 0) return SetFileKind::NotASetting;
    return setFileTooNew(r) ? SetFileKind::TooNew : SetFileKind::Setting;
}

SetFileResult readSetFile(const std::string& path, SetRecord& out, InputFile* problem)
{
    std::vector<uint8_t> bytes;
    InputFile p = readWholeFile(path, sizeof(SetRecord), bytes);
    if (problem) *problem = p;
    // A file larger than the record reports WrongSize, not CannotOpen.
    if (p == InputFile::TooLarge) return SetFileResult::WrongSize;
    if (p != InputFile::Ok) return SetFileResult::CannotOpen;
    if (bytes.size() != sizeof(SetRecord)) return SetFileResult::WrongSize;
    std::memcpy(&out, bytes.data(), sizeof out);
    return SetFileResult::Ok;
}

SetFileResult writeSetFile(const std::string& path, const SetRecord& record, std::string* why)
{
    return writeWholeFile(path, &record, sizeof record, why) ? SetFileResult::Ok : SetFileResult::CannotWrite;
}

}  // namespace qmr::app
