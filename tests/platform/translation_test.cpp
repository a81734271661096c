// The warning's texts through gettext, with the catalogues of po/ as built:
// English is the source, the Russian texts are exactly the program's own.
// Each test process starts in the C locale; the translation reads the
// session's anew each time.
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <string>

namespace {

// A session whose locale is `lang` (ru_RU.UTF-8 is the test's own, through
// LOCPATH), with `language` as LANGUAGE when there is one.
void UseSession(const char* lang, const char* language) {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
    if (language != nullptr) {
        setenv("LANGUAGE", language, 1);
    } else {
        unsetenv("LANGUAGE");
    }
}

TEST(Translation, EachTextInTheUsersLanguageAndEnglishWithoutATranslation) {
    const struct {
        const char* lang;
        const char* language;
        const char* english;
        const char* expected;
    } cases[] = {
        {"ru_RU.UTF-8", nullptr, "The computer will power off in 1 minute", "Выключение компьютера через 1 минуту"},
        {"ru_RU.UTF-8", nullptr, "Show", "Показать"},
        {"ru_RU.UTF-8", nullptr, "Cancel power-off", "Отменить выключение"},
        {"ru_RU.UTF-8", "de:ru", "Show", "Показать"},
        {"ru_RU.UTF-8", nullptr, "Vespra", "Vespra"},
        {"ru_RU.UTF-8", "de", "Show", "Show"},
        {"C.UTF-8", nullptr, "The computer will power off in 1 minute", "The computer will power off in 1 minute"},
        {"C.UTF-8", nullptr, "Cancel power-off", "Cancel power-off"},
        // A locale that is not installed is the C locale.
        {"de_DE.UTF-8", nullptr, "Show", "Show"},
    };
    for (const auto& c : cases) {
        UseSession(c.lang, c.language);
        EXPECT_EQ(platform::Translated(c.english), c.expected)
            << c.lang << " " << (c.language ? c.language : "(no LANGUAGE)") << ": " << c.english;
    }
}

TEST(Translation, OnlyTheMessagesFollowTheSession) {
    UseSession("ru_RU.UTF-8", nullptr);
    ASSERT_EQ(platform::Translated("Show"), "Показать");
    // Everything else stays the C locale's, as the rest of the program
    // expects: numbers, characters, and strerror's texts in the error box.
    for (const int category : {LC_MESSAGES, LC_NUMERIC, LC_CTYPE, LC_ALL})
        EXPECT_STREQ(std::setlocale(category, nullptr), "C") << category;
}

}  // namespace
