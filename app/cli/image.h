// Image files as the command line loads them (images to download, files to
// compare, firmware), with the library's loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qmr.h"

namespace qmr::cli {

// An image file loaded whole: its bytes (0xFF in the gaps, whole 512-byte
// pages), sum and time stamp.
struct Image {
    std::vector<uint8_t> bytes;
    uint32_t start = 0, highest = 0;
    uint16_t sum = 0;
    char stamp[16] = {};
    std::string name;
};

// Loads path (a firmware file with check); a file that is no image, is
// damaged, or holds data past the unit's 8 MB is refused naming the file
// (and the line, where the loader names one).  A Ctrl-C ends the load at once.
Image loadImage(const std::string& path, uint32_t check = QMR_FW_CHECK_NONE);

}  // namespace qmr::cli
