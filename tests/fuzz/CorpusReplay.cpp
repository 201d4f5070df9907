// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds every saved fuzz input through the entry point it was found with, so an input that once
// crashed, hung or broke a promise keeps failing the build if the fault comes back. Built with
// any compiler; CI runs it under the address and undefined-behaviour sanitizers.
//
//   chopwell_corpus_replay ROOT...                 ROOT/<target>/<input> for every target
//   chopwell_corpus_replay --target NAME PATH...   files, or folders of files, through one target
#include "fuzz/FuzzTargets.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
    #include <sanitizer/common_interface_defs.h>
#endif

namespace
{
// Filled in before each input runs and read by the fatal-signal handler. Because it is a fixed
// buffer, the handler needs no allocation to report it. An empty string means no input is running.
char currentInput[4096] = "";

// Uses only write() on file descriptor 2 so that it can be called from a signal handler, where
// stdio is not safe.
void tellWhichInput()
{
    if (currentInput[0] != 0)
    {
        const char prefix[] = "\nwhile replaying ";
        // The results are ignored because nothing useful can be done inside a handler if writing
        // fails.
        [[maybe_unused]] auto a = write (2, prefix, sizeof (prefix) - 1);
        [[maybe_unused]] auto b = write (2, currentInput, strlen (currentInput));
        [[maybe_unused]] auto c = write (2, "\n", 1);
    }
}

// Reports the input, then restores the default action and raises the signal again. The process
// therefore still dies from the original signal.
void onFatalSignal (int signal)
{
    tellWhichInput();
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

// Counts the replayed inputs and remembers the slowest one by path and time.
struct Tally
{
    int inputs = 0;
    double slowestMs = 0.0;
    juce::String slowest;
};

void replayFile (const cwl::fuzz::Target& target, const juce::File& file, Tally& tally)
{
    juce::MemoryBlock bytes;
    // An unreadable file stops the whole run with status 2 and is never counted.
    if (! file.loadFileAsData (bytes))
    {
        std::fprintf (stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
        std::exit (2);
    }
    // snprintf truncates a name longer than the buffer instead of overrunning it.
    std::snprintf (currentInput, sizeof (currentInput), "%s (target %s)", file.getFullPathName().toRawUTF8(), target.name);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    target.run (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
    ++tally.inputs;
    if (ms > tally.slowestMs)
    {
        tally.slowestMs = ms;
        tally.slowest = file.getFullPathName();
    }
}

void replayPath (const cwl::fuzz::Target& target, const juce::File& path, Tally& tally)
{
    if (path.isDirectory())
    {
        // Files are sorted so replays run in the same order every time. The dot check looks only
        // at each file's own name, so files inside hidden folders are still replayed.
        auto files = path.findChildFiles (juce::File::findFiles, true);
        files.sort();
        for (const auto& f : files)
            if (! f.getFileName().startsWithChar ('.'))
                replayFile (target, f, tally);
    }
    else
    {
        replayFile (target, path, tally);
    }
}
} // namespace

int main (int argc, char** argv)
{
    // The handlers are installed before any input runs, so every crash names the input that caused
    // it.
    std::signal (SIGABRT, onFatalSignal);
    std::signal (SIGSEGV, onFatalSignal);
    std::signal (SIGFPE, onFatalSignal);
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer, an error report ends through this callback rather than a
    // signal, so the input is reported there as well.
    __sanitizer_set_death_callback (tellWhichInput);
#endif

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    if (args.isEmpty())
    {
        std::fprintf (stderr, "usage: chopwell_corpus_replay ROOT... | --target NAME PATH...\n");
        return 2;
    }

    cwl::fuzz::initialise();
    Tally tally;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    if (args[0] == "--target")
    {
        // Three or more arguments are needed for a name and at least one path. An unknown name
        // also yields null and gets the same message.
        const auto* target = args.size() >= 3 ? cwl::fuzz::findTarget (args[1].toStdString()) : nullptr;
        if (target == nullptr)
        {
            std::fprintf (stderr, "name a target and at least one path\n");
            return 2;
        }
        for (int i = 2; i < args.size(); ++i)
            replayPath (*target, juce::File::getCurrentWorkingDirectory().getChildFile (args[i]), tally);
    }
    else
    {
        for (const auto& root : args)
        {
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (root);
            // Only targets with a subfolder under the root are replayed. Missing subfolders are
            // skipped silently.
            for (const auto& target : cwl::fuzz::targets())
                if (folder.getChildFile (target.name).isDirectory())
                    replayPath (target, folder.getChildFile (target.name), tally);
        }
    }
    // Cleared so that a fault after the replays blames no input.
    currentInput[0] = 0;

    // Finding no inputs counts as a failure, so a mistyped root cannot pass.
    if (tally.inputs == 0)
    {
        std::fprintf (stderr, "no inputs found\n");
        return 2;
    }
    std::printf ("replayed %d inputs in %.1f s; slowest %.0f ms: %s\n", tally.inputs,
                 (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, tally.slowestMs,
                 tally.slowest.toRawUTF8());
    return 0;
}
