/*
 * Answers the terminal questions from two fixed texts. The arguments are scanned from left to
 * right and the first match ends the scan; with no match the result is nullopt, on which the POSIX
 * main goes on to start the window. Nothing is printed here: the caller writes the text and picks
 * the exit status.
 */
#include "app/information_request.h"

namespace app {

namespace {

constexpr char kHelp[] =
    "Usage: vespra [--help | --version]\n"
    "Shutdown timer: shows a window that counts down from the stored start time\n"
    "and powers the computer off when the count runs out.\n"
    "\n"
    "The window is worked with the mouse: x closes it and calls the shutdown off,\n"
    "_ hides it while the countdown goes on, NEW and OK type a new start time.\n"
    "Starting vespra again brings a hidden window back.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "The start time is kept in $XDG_CONFIG_HOME/Vespra.ini (~/.config/Vespra.ini).\n"
    "See vespra(1) for the details.\n";

constexpr char kVersion[] =
    "vespra " VESPRA_VERSION "\n"
    "Copyright (C) 2026 The Vespra developers\n"
    "License: MIT (the Expat licence).\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // GNU programs stop reading options at "--".
        if (argument == "--") break;
        // The whole argument has to match, so "--help=x" and "--hel" are passed over like any
        // other word.
        if (argument == "--help") return kHelp;
        if (argument == "--version") return kVersion;
    }
    return std::nullopt;
}

}  // namespace app
