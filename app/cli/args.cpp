/*
 * Reads option values into numbers; each helper throws a usage Failure (kExitUsage) quoting the
 * option and the rejected text when parsing yields nothing or the value is not one the option
 * takes.
 */
#include "cli/args.h"

#include "cli/report.h"
#include "core/numbers.h"

namespace qmr::cli {

uint64_t decimalArg(const std::string& option, const std::string& text, uint64_t min, uint64_t max)
{
    // max bounds the parse itself; min is checked here, so no number at all and a number below min
    // get the same message.
    const auto v = app::parseDecimalNumber(text, max);
    if (!v || *v < min)
        throw Failure{kExitUsage, option + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                                      ", not \"" + text + "\""};
    return *v;
}

uint64_t hexArg(const std::string& option, const std::string& text, uint64_t max)
{
    const auto v = app::parseHexNumber(text, max);
    if (!v) {
        char limit[24];
        // max is printed in upper-case hex without 0x: a max of 2047 prints 7FF.
        std::snprintf(limit, sizeof limit, "%llX", static_cast<unsigned long long>(max));
        throw Failure{kExitUsage, option + " takes a hexadecimal number up to " + limit + " (such as 7f0 or 0x7f0), not \"" +
                                      text + "\""};
    }
    return *v;
}

int serialSizeArg(const std::string& option, const std::string& text, bool eightAllowed)
{
    // Parsed with 8 as the limit, then only 1, 2, 4, and 8 with eightAllowed, pass: 3 is refused,
    // and 8 without eightAllowed gets the extra note.
    const auto v = app::parseDecimalNumber(text, 8);
    if (!v || (*v != 1 && *v != 2 && *v != 4 && !(eightAllowed && *v == 8)))
        throw Failure{kExitUsage, option + " is 1, 2" + std::string(eightAllowed ? ", 4 or 8" : " or 4") + " bytes, not \"" + text +
                                      "\"" + (eightAllowed ? "" : " (the single unit takes no 8-byte numbers)")};
    return static_cast<int>(*v);
}

}  // namespace qmr::cli
