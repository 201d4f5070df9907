// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ToolOptions.h"

#include <ostream>

namespace cwl::tool
{
enum ExitCode : int
{
    exitOk = 0,
    exitFileError = 1,
    exitUsage = 2
};

// Each command prints its result to out and its errors to err, and returns the exit code.
int runVoices (const ToolOptions& options, std::ostream& out);
int runSlice (const ToolOptions& options, std::ostream& out, std::ostream& err);
int runRender (const ToolOptions& options, std::ostream& out, std::ostream& err);
} // namespace cwl::tool
