// gettext's catalogues of the domain "vespra", installed in VESPRA_LOCALE_DIR.
// The session's messages locale is taken only for the moment of the lookup:
// everything else (numbers, character handling, strerror's texts in the error
// box) stays the C locale's, as the rest of the program expects.
#include <libintl.h>

#include <clocale>
#include <string>

#include "platform/translation.h"

namespace platform {

namespace {

constexpr char kDomain[] = "vespra";

void BindDomain() {
    static const bool bound = [] {
        bindtextdomain(kDomain, VESPRA_LOCALE_DIR);
        // The texts go to D-Bus, which takes UTF-8 whatever the locale's charset.
        bind_textdomain_codeset(kDomain, "UTF-8");
        return true;
    }();
    static_cast<void>(bound);
}

}  // namespace

std::string Translated(const std::string& english) {
    BindDomain();
    const std::string before = std::setlocale(LC_MESSAGES, nullptr);
    // Read anew each time: the session's language is the one of the moment.
    std::setlocale(LC_MESSAGES, "");
    std::string text = dgettext(kDomain, english.c_str());
    std::setlocale(LC_MESSAGES, before.c_str());
    return text;
}

}  // namespace platform
