// The library's record titles ("Initialization ...", "Verify Completion",
// "Error notice from the Target") as the status line shows them: in the
// language shown.  The library gives them in English only.
#pragma once

#include <QString>

namespace qmr::app {

// A title in the language shown; a title not known here stays as it is.
QString libraryTitle(const char* title);

}  // namespace qmr::app
