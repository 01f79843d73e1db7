// Command lines as one text, with the Windows rules: CommandLineToArgvW's splitting and the quoting that reads back
// through it unchanged.
//
// Threads: every function is safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace win {

// Splits a command line as CommandLineToArgvW does. The first argument is a program name: it runs to the next blank,
// or, when it starts with a double quote, to the next double quote (which ends it); quotes and backslashes elsewhere
// in it are plain characters.
// Every later argument: blanks (space, tab) separate outside double quotes; double quotes group and are removed;
// 2n backslashes before a double quote give n backslashes and the quote groups, 2n+1 give n backslashes and a
// literal quote; backslashes before anything else stay as they are; inside a group, two double quotes in a row give
// one literal quote. An empty or all-blank line gives no arguments.
std::vector<std::string> CommandLineToArgv(const std::string& line);

// Quotes one argument so that CommandLineToArgv reads it back unchanged (as a later argument): texts without blanks
// or double quotes (and not empty) stay as they are; others are put in double quotes, with each quote escaped and
// the backslashes before a quote or the closing quote doubled.
std::string QuoteArgument(const std::string& arg);

}  // namespace win
