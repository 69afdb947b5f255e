// The unit's frames: command, 16-bit big-endian length N, N data bytes and
// the CRC-16/KERMIT of the first 3+N bytes, low byte first.  The library
// builds them to send, the simulated unit to answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmr::wire {

constexpr size_t kFrameOverhead = 5;
constexpr size_t kBlock = 512;  // the data of a block transfer's frame
constexpr size_t kBlockFrame = kBlock + kFrameOverhead;

// Writes the frame into out (room for n + 5 bytes) and returns its length.
size_t buildFrame(uint8_t command, const uint8_t* data, uint16_t n, uint8_t* out);
std::vector<uint8_t> frame(uint8_t command, const uint8_t* data, uint16_t n);
// The length a frame's header announces.
inline uint16_t announcedLength(const uint8_t head[3]) { return static_cast<uint16_t>((head[1] << 8) | head[2]); }

}  // namespace qmr::wire
