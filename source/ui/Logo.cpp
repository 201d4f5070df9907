// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Logo.h"

#include "BinaryData.h"

namespace cwl::theme
{
// Returns what JUCE parses from the embedded bytes; when parsing fails this is null, which
// drawHeader skips.
std::unique_ptr<juce::Drawable> createLogo()
{
    return juce::Drawable::createFromImageData (BinaryData::kavologo_svg, (size_t) BinaryData::kavologo_svgSize);
}
} // namespace cwl::theme
