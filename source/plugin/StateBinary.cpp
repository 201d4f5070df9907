// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/StateBinary.h"

#include "model/LargePages.h"
#include "model/Utf8.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <string>
#include <string_view>

namespace cwl
{
namespace
{
    constexpr uint32_t magicXmlNumber = 0x21324356;
    constexpr std::string_view audioAttribute = " audio=\"";
    constexpr std::string_view audioPlaceholder = " audio=\"\"";
    constexpr std::string_view kitStartTag = "<Kit ";

    juce::XmlElement::TextFormat stateTextFormat() { return juce::XmlElement::TextFormat().singleLine(); }

    std::string_view viewOf (const juce::MemoryOutputStream& out)
    {
        return { static_cast<const char*> (out.getData()), out.getDataSize() };
    }

    bool hasTextNodes (const juce::XmlElement& element)
    {
        for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (child->isTextElement() || hasTextNodes (*child))
                return true;
        return false;
    }

    // Inside an attribute value the XML parser changes nothing but entities, so a value without
    // an ampersand reads the same whether it is cut out or parsed.
    bool readsAsItIs (std::string_view value) { return std::memchr (value.data(), '&', value.size()) == nullptr; }

    juce::String stringOf (std::string_view bytes)
    {
        juce::String s;
        s.preallocateBytes (bytes.size());
        preferLargePages (s.getCharPointer().getAddress(), bytes.size());
        s.appendCharPointer (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
        return s;
    }

    void writeWrapped (std::string_view before, std::string_view middle, std::string_view after, juce::MemoryBlock& dest)
    {
        const auto textSize = before.size() + middle.size() + after.size();
        dest.setSize (8 + textSize + 1);
        auto* out = static_cast<char*> (dest.getData());
        const uint32_t header[2] = { juce::ByteOrder::swapIfBigEndian (magicXmlNumber),
                                     juce::ByteOrder::swapIfBigEndian ((uint32_t) textSize) };
        std::memcpy (out, header, 8);
        out += 8;
        std::memcpy (out, before.data(), before.size());
        std::memcpy (out + before.size(), middle.data(), middle.size());
        std::memcpy (out + before.size() + middle.size(), after.data(), after.size());
        out[textSize] = 0;
    }

    // The fast read: only for text that the writer could have written. The audio attribute is the
    // only one of its name, its value holds no entity, the rest parses and written out again gives
    // the very same text, and the attribute belongs to the Kit element that a restore reads.
    std::unique_ptr<juce::XmlElement> readWithAudioCutOut (std::string_view text)
    {
        const auto at = text.find (audioAttribute);
        if (at == std::string_view::npos)
            return {};
        const auto valueStart = at + audioAttribute.size();
        const auto valueEnd = text.find ('"', valueStart);
        if (valueEnd == std::string_view::npos || text.find (audioAttribute, valueEnd) != std::string_view::npos)
            return {};
        const auto value = text.substr (valueStart, valueEnd - valueStart);
        if (value.empty() || ! readsAsItIs (value))
            return {};

        std::string rest;
        rest.reserve (text.size() - value.size());
        rest.append (text.substr (0, valueStart)).append (text.substr (valueEnd));
        auto xml = juce::parseXML (juce::String::fromUTF8 (rest.data(), (int) rest.size()));
        if (xml == nullptr)
            return {};
        // The framework's single-line writer indents an element that follows a text node and then
        // writes its null line break (a crash), so only documents without text nodes take this path.
        if (hasTextNodes (*xml))
            return {};
        auto* kit = xml->getChildByName ("Kit");
        if (kit == nullptr || ! kit->hasAttribute ("audio") || kit->getStringAttribute ("audio").isNotEmpty())
            return {};
        juce::MemoryOutputStream again (rest.size() + 64);
        xml->writeTo (again, stateTextFormat());
        if (viewOf (again) != rest)
            return {};

        kit->setAttribute ("audio", stringOf (value));
        return xml;
    }
} // namespace

void writeStateBinary (const juce::XmlElement& xml, const juce::String& audioText, juce::MemoryBlock& dest)
{
    juce::MemoryOutputStream out (16384);
    xml.writeTo (out, stateTextFormat());
    const auto text = viewOf (out);
    // The sound belongs in the place held in the Kit element's own start tag (the first Kit, the one
    // a restore reads), never in an attribute of the same name anywhere else.
    auto at = std::string_view::npos;
    if (const auto kitStart = text.find (kitStartTag); kitStart != std::string_view::npos)
        if (const auto found = text.find (audioPlaceholder, kitStart); found < text.find ('>', kitStart))
            at = found;
    if (audioText.isEmpty())
    {
        juce::AudioProcessor::copyXmlToBinary (xml, dest);
        return;
    }
    if (at == std::string_view::npos)
    {
        // No place held for it: the framework writes the text, at the end of the Kit's attributes.
        juce::XmlElement copy (xml);
        if (auto* kit = copy.getChildByName ("Kit"))
            kit->setAttribute ("audio", audioText);
        juce::AudioProcessor::copyXmlToBinary (copy, dest);
        return;
    }
    const auto valueStart = at + audioAttribute.size();
    writeWrapped (text.substr (0, valueStart), audioText.toRawUTF8(), text.substr (valueStart), dest);
}

std::unique_ptr<juce::XmlElement> readStateBinary (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
        return {};
    // The part of the block that the framework's reader takes as the text.
    const auto size = (size_t) juce::jmin (sizeInBytes - 8, declared);
    if (! isValidUtf8 (bytes + 8, size))
        return {};

    std::string_view text (bytes + 8, size);
    text = text.substr (0, text.find ('\0'));
    if (auto xml = readWithAudioCutOut (text))
        return xml;
    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}
} // namespace cwl
