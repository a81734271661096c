/*
 * Runs a table of argument lists through Kind, which reduces each answer to help, version or none
 * by its opening words, then checks the help text itself for its parts.
 */
#include "app/information_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Answer { None, Help, Version };

Answer Kind(const std::vector<std::string>& arguments) {
    const auto text = app::InformationRequested(arguments);
    if (!text) return Answer::None;
    if (text->rfind("Usage: vespra ", 0) == 0) return Answer::Help;
    if (text->rfind("vespra " VESPRA_VERSION "\n", 0) == 0) return Answer::Version;
    // A text of neither kind fails the test by itself, even where the table expects None.
    ADD_FAILURE() << "neither help nor version: " << *text;
    return Answer::None;
}

// Words that are no question are passed over, so "later" does not hide "--version", but "--" ends
// the search and the "--help" after it goes unanswered.
TEST(InformationRequest, OnlyTheTwoExactWordsAreQuestionsAndTheFirstIsAnswered) {
    const struct {
        std::vector<std::string> arguments;
        Answer expected;
    } cases[] = {
        {{}, Answer::None},
        {{"--help"}, Answer::Help},
        {{"--version"}, Answer::Version},
        {{"--help", "--version"}, Answer::Help},
        {{"--version", "--help"}, Answer::Version},
        {{"later", "--version"}, Answer::Version},
        {{"-h"}, Answer::None},
        {{"-v"}, Answer::None},
        {{"--he"}, Answer::None},
        {{"--vers"}, Answer::None},
        {{"--HELP"}, Answer::None},
        {{"--help=yes"}, Answer::None},
        {{"help"}, Answer::None},
        {{"--", "--help"}, Answer::None},
        {{"000003"}, Answer::None},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.arguments) joined += " " + a;
        EXPECT_EQ(Kind(c.arguments), c.expected) << "arguments:" << joined;
    }
}

TEST(InformationRequest, TheHelpNamesBothOptionsAndTheManualPage) {
    const std::string help = *app::InformationRequested({"--help"});
    // The six leading spaces demand an entry of its own for each option; the usage line, with
    // "[--help", would not match.
    for (const char* part : {"      --help ", "      --version ", "vespra(1)", "Vespra.ini"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
