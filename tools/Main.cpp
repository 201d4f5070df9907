// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolCommands.h"
#include "ToolOptions.h"

#include <iostream>

// Turns the process arguments into a parsed command line, then acts on it. A usage error goes to
// standard error with a hint naming the command's help and returns exitUsage. A help request
// prints that command's help, or the general help when no command was named. Otherwise voices and
// slice are run by name, and any other command falls through to render, the only other name the
// parser lets through.
int main (int argc, char* argv[])
{
    using namespace cwl::tool;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const auto parsed = parseCommandLine (args, juce::File::getCurrentWorkingDirectory());
    const auto& options = parsed.options;

    if (parsed.error.isNotEmpty())
    {
        std::cerr << "chopwell: " << parsed.error << '\n';
        std::cerr << "Run 'chopwell " << (options.command.isNotEmpty() ? options.command + " " : juce::String())
                  << "--help' for usage.\n";
        return exitUsage;
    }
    if (options.help)
    {
        std::cout << commandHelp (options.command);
        return exitOk;
    }

    if (options.command == "voices")
        return runVoices (options, std::cout);
    if (options.command == "slice")
        return runSlice (options, std::cout, std::cerr);
    return runRender (options, std::cout, std::cerr);
}
