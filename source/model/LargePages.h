// SPDX-License-Identifier: GPL-3.0-or-later
// The model room (ground floor): the kit and its value types, their text forms and the small
// utilities every other room builds on. It includes no other room of source/.
#pragma once

#include <cstddef>

namespace cwl
{
// Asks the system to back a large, freshly allocated and not yet written buffer with large pages
// where it can. A restored 30-second sound fills tens of megabytes in one go, and with small pages
// every 4 KB of it costs a page fault on first write, which in virtual machines outweighs the
// decoding itself. A hint only: it changes no content, and does nothing where it is not supported.
void preferLargePages (void* data, size_t numBytes) noexcept;
} // namespace cwl
