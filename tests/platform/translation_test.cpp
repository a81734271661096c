// The warning's texts through gettext, with the catalogues of po/ as built:
// English is the source, the Russian texts are exactly the program's own.
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

// C.UTF-8 is on every system; LANGUAGE then chooses among the catalogues
// as it does for a user whose locale is installed.
void UseLanguage(const char* language) {
    setenv("LC_ALL", "C.UTF-8", 1);
    if (language != nullptr) {
        setenv("LANGUAGE", language, 1);
    } else {
        unsetenv("LANGUAGE");
    }
}

TEST(Translation, EachTextInTheUsersLanguageAndEnglishWithoutATranslation) {
    const struct {
        const char* language;
        const char* english;
        const char* expected;
    } cases[] = {
        {"ru", "The computer will power off in 1 minute", "Выключение компьютера через 1 минуту"},
        {"ru", "Show", "Показать"},
        {"ru", "Cancel power-off", "Отменить выключение"},
        {"ru_RU", "Show", "Показать"},
        {"de:ru", "Show", "Показать"},
        {"ru", "Vespra", "Vespra"},
        {nullptr, "The computer will power off in 1 minute", "The computer will power off in 1 minute"},
        {"de", "Show", "Show"},
        {"en", "Cancel power-off", "Cancel power-off"},
    };
    for (const auto& c : cases) {
        UseLanguage(c.language);
        EXPECT_EQ(platform::Translated(c.english), c.expected)
            << (c.language ? c.language : "(no LANGUAGE)") << ": " << c.english;
    }
}

TEST(Translation, TheCLocaleKeepsTheSourceTexts) {
    setenv("LC_ALL", "C", 1);
    setenv("LANGUAGE", "ru", 1);
    EXPECT_EQ(platform::Translated("Show"), "Show");
}

}  // namespace
