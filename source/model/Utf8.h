// SPDX-License-Identifier: GPL-3.0-or-later
// The model room (ground floor): the kit and its value types, their text forms and the small
// utilities every other room builds on. It includes no other room of source/.
#pragma once

#include <cstddef>

namespace cwl
{
// True when the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF. The framework's string code trusts its UTF-8 and
// steps past the end of text that breaks these rules, so outside text is checked with this before
// it becomes a string.
bool isValidUtf8 (const void* bytes, size_t numBytes) noexcept;
} // namespace cwl
