// Rules the programs and the command line read from, or write into, the
// library's context.  Inline: each user compiles them in the context layout
// it is built for (the gang box's eight unit positions, or the single unit).
#pragma once

#include <array>
#include <cstdint>

#include "core/images.h"
#include "qmr/qmr.h"

namespace qmr::app {

// Into the context: the address and size, and for each unit position its
// number (the gang box takes each number's high and low word; the single
// unit the first number).
inline void putSerialNumbers(FlshContext* c, uint32_t address, int size, const std::array<uint64_t, 8>& numbers)
{
    c->serialAddress = address;
    c->serialSize = static_cast<uint8_t>(size);
#ifdef QMR_GANG
    for (int i = 0; i < QMR_UNITS; ++i) {
        c->unitSerial[i][0] = static_cast<uint32_t>(numbers[size_t(i)] >> 32);
        c->unitSerial[i][1] = static_cast<uint32_t>(numbers[size_t(i)]);
    }
#else
    c->serialValue = static_cast<uint32_t>(numbers[0]);
#endif
}

// The unit position (0..7) of the last unit that took part in the last
// device operation; -1 when none did.
inline int lastActivePosition(FlshContext* c)
{
    int last = -1;
#ifdef QMR_GANG
    for (int i = 0; i < QMR_UNITS; ++i)
        if (c->units[i].active) last = i;
#else
    if (c->unit.active) last = 0;
#endif
    return last;
}

// The firmware version words of the eight unit positions (0xFFFF: no unit;
// the single unit has position 0 only).
inline void unitVersionsOf(const FlshContext* c, uint16_t (&out)[8])
{
    for (int i = 0; i < 8; ++i) out[i] = qmr_info_version(c, i);
#ifndef QMR_GANG
    for (int i = 1; i < 8; ++i) out[i] = 0xFFFF;
#endif
}

// The first number of the next serial-number EPV: the one after the number
// of the last position that took part (failed devices use theirs up).
inline uint64_t nextSerial(const std::array<uint64_t, 8>& numbers, int lastPosition, int size, bool down)
{
    return serialAt(numbers[size_t(lastPosition < 0 ? 0 : lastPosition)], size, down, 1);
}

}  // namespace qmr::app
