// The translations of po/ compiled in (po/CMakeLists.txt generates the
// table), chosen by the user's UI language as Windows' own texts are.
#include "platform/translation.h"

#include <windows.h>

#include "po/translations.h"

namespace platform {

std::string Translated(const std::string& english) {
    const LANGID language = PRIMARYLANGID(GetUserDefaultUILanguage());
    for (const po::Translation& translation : po::kTranslations) {
        if (translation.Language == language && english == translation.English) return translation.Text;
    }
    return english;
}

}  // namespace platform
