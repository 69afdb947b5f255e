// What qmr says it is doing: one sentence per command it sends, in English
// and in Japanese, named by the command's number.
#pragma once

#include <string>

namespace qmr::cli {

// "Sending the parameter file" for the command number tagA; the name given
// when the number has no sentence of its own.
std::string stepSentence(int tagA, const std::string& name, bool english);

// The start command that every qmr command begins with.
std::string startSentence(bool english);

// "done", "完了" ...
const char* doneWord(bool english);

}  // namespace qmr::cli
