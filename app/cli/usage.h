// Usage errors that say what was meant: a mistyped command or option is
// matched against the words the parser knows at that place.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace qmr::cli {

// The number of single-character edits (insert, delete, replace, swap two
// neighbours) that turn a into b.
size_t editDistance(const std::string& a, const std::string& b);

// The known word nearest to `typed`, or "" when none is near enough to be a
// likely typo (or a prefix of the word).
std::string nearest(const std::string& typed, const std::vector<std::string>& known);

// Walks the arguments as the parser does and, at the first command or option
// it does not know, says so with the nearest known one ("did you mean").
// "" when every word is known (the parser's own message then stands).
std::string explainUnknownWord(CLI::App& root, int argc, char** argv);

}  // namespace qmr::cli
