// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The readers of outside input, each behind one entry point that takes raw bytes. The libFuzzer
// binaries and the corpus replay call the very same functions, so whatever the fuzzer once found
// is replayed exactly as it was found. An entry point aborts when the reader breaks one of its
// promises (a kit that names missing slices, a sound outside the accepted range, a text form that
// does not read back to itself), so a wrong result is a finding just like a crash.
namespace cwl::fuzz
{
struct Target
{
    const char* name;
    void (*run) (const uint8_t* data, size_t size);
};

// Every target, by the name its corpus folder and its fuzzer binary carry.
const std::vector<Target>& targets();
const Target* findTarget (const std::string& name);

// Framework set-up that every target needs once per process (message manager, formats).
void initialise();
} // namespace cwl::fuzz
