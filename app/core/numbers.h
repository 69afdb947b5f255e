// Numbers a person types, read whole or not at all: "7f0" is 0x7F0, "7fZ"
// is no number (never 0x7F).  Blanks around the digits are allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qmr::app {

// Hexadecimal digits, with or without a leading 0x or 0X, up to max.
std::optional<uint64_t> parseHexNumber(std::string_view text, uint64_t max = UINT64_MAX);
// Decimal digits (a leading zero is no octal), up to max.
std::optional<uint64_t> parseDecimalNumber(std::string_view text, uint64_t max = UINT64_MAX);

}  // namespace qmr::app
