// The warning's texts on Windows: po/'s translations compiled in, chosen by
// the user's UI language (Wine takes it from LANG, which each run sets).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/translation.h"

namespace {

TEST(TranslationWin32, TheTextsFollowTheUsersUiLanguage) {
    const char* lang = std::getenv("LANG");
    ASSERT_NE(lang, nullptr);
    const bool russian = std::string(lang).rfind("ru", 0) == 0;
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN, russian) << lang;
    const struct {
        const char* english;
        const char* russian;
    } cases[] = {
        {"The computer will power off in 1 minute", "Выключение компьютера через 1 минуту"},
        {"Show", "Показать"},
        {"Cancel power-off", "Отменить выключение"},
        {"Vespra", "Vespra"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::Translated(c.english), russian ? c.russian : c.english) << lang;
}

}  // namespace
