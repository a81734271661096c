// gettext's catalogues of the domain "vespra", installed in VESPRA_LOCALE_DIR.
// Only the messages follow the user's locale: the numbers and the character
// handling the program relies on stay those of the C locale.
#include <libintl.h>

#include <clocale>

#include "platform/translation.h"

namespace platform {

namespace {

constexpr char kDomain[] = "vespra";

}  // namespace

std::string Translated(const std::string& english) {
    static const bool bound = [] {
        bindtextdomain(kDomain, VESPRA_LOCALE_DIR);
        // The texts go to D-Bus, which takes UTF-8 whatever the locale's charset.
        bind_textdomain_codeset(kDomain, "UTF-8");
        return true;
    }();
    static_cast<void>(bound);
    // Read again each time: the session's language is the one of the moment.
    std::setlocale(LC_MESSAGES, "");
    return dgettext(kDomain, english.c_str());
}

}  // namespace platform
