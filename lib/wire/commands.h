// Command codes of the unit's frame protocol, as the library sends them and
// the simulated unit takes them.
#pragma once

#include <cstdint>

namespace qmr::wire::cmd {
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kFirmwareStart = 0x02;
constexpr uint8_t kPrmDownload = 0x03;
constexpr uint8_t kPrmList = 0x04;
constexpr uint8_t kPrmUpload = 0x05;
constexpr uint8_t kSetDefaultSet = 0x06;
constexpr uint8_t kSetList = 0x07;
constexpr uint8_t kSetDownload = 0x08;
constexpr uint8_t kSetUpload = 0x09;
constexpr uint8_t kHexDownload = 0x0B;
constexpr uint8_t kHexUpload = 0x0C;
// Device::queueNext frames the answers it queues for later "next data" requests with this code,
// 0x0E.
constexpr uint8_t kNext = 0x0E;
constexpr uint8_t kEnd = 0x0F;
constexpr uint8_t kLogClear = 0x10;
constexpr uint8_t kInfoRead = 0x11;
constexpr uint8_t kSetDefaultGet = 0x12;
constexpr uint8_t kHexInfo = 0x13;
constexpr uint8_t kSetDelete = 0x14;
constexpr uint8_t kHexChecksum = 0x15;
constexpr uint8_t kQuit = 0x16;
constexpr uint8_t kInfoWrite = 0x1A;
constexpr uint8_t kBuildNo = 0x1C;
constexpr uint8_t kButtonMask = 0x1D;
// The simulated single unit takes this command as one bare byte, with no length or CRC. The gang
// box takes it as a full frame.
constexpr uint8_t kProgress = 0x20;
// For the codes kErase through kEpv and kSecurity through kExpEpv, the simulated gang box answers
// a status with nine data bytes: the status, then eight unit flags.
constexpr uint8_t kErase = 0x21;
constexpr uint8_t kBlank = 0x22;
constexpr uint8_t kProgram = 0x23;
constexpr uint8_t kVerify = 0x24;
constexpr uint8_t kEpv = 0x25;
constexpr uint8_t kRead = 0x26;
constexpr uint8_t kSecurity = 0x27;
constexpr uint8_t kDeviceChecksum = 0x28;
constexpr uint8_t kSignature = 0x29;
constexpr uint8_t kExpEpv = 0x2A;
// On the gang box, kFirmwareData blocks are answered with unit flags while the open firmware
// transfer answers under this code, but not when it answers under kFirmwareStart.
constexpr uint8_t kUnitFirmwareStart = 0x2C;
constexpr uint8_t kHexData = 0x32;
constexpr uint8_t kFirmwareData = 0x33;
constexpr uint8_t kPrmData = 0x34;
constexpr uint8_t kSetData = 0x35;
}  // namespace qmr::wire::cmd
