/*
 * Builds the unit's frames, either into a buffer the caller provides or into a new vector sized n
 * + 5, with the CRC computed over header and data.
 */
#include "wire/frame.h"

#include <cstring>

#include "wire/crc16.h"

namespace qmr::wire {

size_t buildFrame(uint8_t command, const uint8_t* data, uint16_t n, uint8_t* out)
{
    out[0] = command;
    out[1] = static_cast<uint8_t>(n >> 8);
    out[2] = static_cast<uint8_t>(n);
    if (n) std::memcpy(out + 3, data, n);
    // The CRC covers the command and both length bytes as well as the data. For n = 0 that is 3
    // bytes, and the frame is 5 bytes long.
    const uint16_t c = crc16(out, 3u + n);
    out[3 + n] = static_cast<uint8_t>(c);
    out[4 + n] = static_cast<uint8_t>(c >> 8);
    return kFrameOverhead + n;
}

std::vector<uint8_t> frame(uint8_t command, const uint8_t* data, uint16_t n)
{
    std::vector<uint8_t> f(n + kFrameOverhead);
    buildFrame(command, data, n, f.data());
    return f;
}

}  // namespace qmr::wire
