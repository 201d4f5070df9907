// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace cwl::test
{
// Switches the whole process to a locale whose decimal separator is a comma, as a host does with
// setlocale (LC_ALL, "") under a German desktop, and switches back when it goes. When the machine
// has no such locale, one is compiled with localedef (from Debian's `locales`) into a folder under
// the temporary directory, kept there for later runs; active() is false when that fails too.
class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        if (const char* current = std::setlocale (LC_ALL, nullptr))
            previous = current;
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8" })
            if (use (name))
                return;

        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chopwell-test-locales");
        const auto target = folder.getChildFile ("de_DE.UTF-8");
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
        setLocPath = true;
        if (use ("de_DE.UTF-8"))
            return;

        folder.createDirectory();
        juce::ChildProcess localedef;
        if (localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", target.getFullPathName() }))
        {
            localedef.readAllProcessOutput();
            localedef.waitForProcessToFinish (120000);
        }
        // localedef can warn and still leave a usable locale, so its exit code is not the test.
        if (! use ("de_DE.UTF-8"))
            why = "no decimal-comma locale is installed and localedef could not make one";
    }

    ~DecimalCommaLocale()
    {
        std::setlocale (LC_ALL, previous.c_str());
        if (setLocPath)
            unsetenv ("LOCPATH");
    }

    bool active() const { return why.empty(); }
    const std::string& reason() const { return why; }

private:
    bool use (const char* name)
    {
        if (std::setlocale (LC_ALL, name) == nullptr)
            return false;
        if (std::string (std::localeconv()->decimal_point) == ",")
            return true;
        std::setlocale (LC_ALL, previous.c_str());
        return false;
    }

    std::string previous { "C" };
    std::string why;
    bool setLocPath = false;
};
} // namespace cwl::test
