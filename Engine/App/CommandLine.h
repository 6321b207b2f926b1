#pragma once

#include <cstdio>
#include <string>

// The game executable's command line. A game is pointed at with its working folder and the
// environment options, never with arguments; the command line only answers the questions a person
// at a terminal asks first: what the program takes, and which engine it is.

namespace QOR {

enum class CommandLineAction {
    Run,     // no argument: start the game
    Help,    // "--help": the usage on standard output, exit code 0
    Version, // "--version": the engine's version on standard output, exit code 0
    Refuse,  // anything else: the usage on standard error, exit code 2
};

// What the arguments ask for. Only one argument at a time is understood.
CommandLineAction ReadCommandLine(int argumentCount, const char* const* arguments);

// The usage: the command, the working folder's files, the environment options.
const char* CommandLineUsage();
// "qor <version>".
std::string VersionText();

// Answers the command line on the streams given and returns the exit code; -1 when the game is to run.
int AnswerCommandLine(int argumentCount, const char* const* arguments, std::FILE* out, std::FILE* err);

} // namespace QOR
