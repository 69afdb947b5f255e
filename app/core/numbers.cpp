/*
 * Parses numbers strictly. trimmed strips spaces and tabs at both ends. digits then reads every
 * remaining character in the given base against an upper bound, and it fails on any stray
 * character, on empty text or on overflow rather than stopping early.
 */
#include "core/numbers.h"

namespace qmr::app {

namespace {

std::string_view trimmed(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

std::optional<uint64_t> digits(std::string_view t, unsigned base, uint64_t max)
{
    if (t.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : t) {
        unsigned d = c >= '0' && c <= '9'   ? unsigned(c - '0')
                     : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                            : 99u;
        if (d >= base) return std::nullopt;
        // The check comes before the multiplication, so v * base + d never passes max. Example
        // with max 0xFF: "FF" ends at 255, but "100" fails at its last digit because 0x10 > (255 -
        // 0) / 16 = 15.
        if (d > max || v > (max - d) / base) return std::nullopt;  // past max (or past 64 bits)
        v = v * base + d;
    }
    return v;
}

}  // namespace

std::optional<uint64_t> parseHexNumber(std::string_view text, uint64_t max)
{
    std::string_view t = trimmed(text);
    // A digit must follow the prefix: "0x" alone keeps its x and fails. Blanks after the prefix
    // are not trimmed, so "0x 7f" fails too.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    return digits(t, 16, max);
}

std::optional<uint64_t> parseDecimalNumber(std::string_view text, uint64_t max) { return digits(trimmed(text), 10, max); }

}  // namespace qmr::app
