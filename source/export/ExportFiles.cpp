// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace cwl
{
namespace
{
    // Lets the WAV writer own a stream while the caller keeps the file stream, so that the final
    // flush after the writer has patched its header can still be checked: a full disk surfaces
    // only there.
    class BorrowedStream final : public juce::OutputStream
    {
    public:
        explicit BorrowedStream (juce::OutputStream& s) : target (s) {}
        void flush() override { target.flush(); }
        bool setPosition (juce::int64 pos) override { return target.setPosition (pos); }
        juce::int64 getPosition() override { return target.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

    private:
        juce::OutputStream& target;
    };

    std::unique_ptr<juce::FileOutputStream> openReplacing (const juce::File& file, size_t bufferSize)
    {
        const auto folder = file.getParentDirectory();
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return nullptr;
        if (file.isDirectory() || (file.existsAsFile() && ! file.deleteFile()))
            return nullptr;

        auto stream = std::make_unique<juce::FileOutputStream> (file, bufferSize);
        if (! stream->openedOk())
            return nullptr;
        return stream;
    }

    // Flushes and closes the stream; a file that was not written completely is removed.
    bool finish (std::unique_ptr<juce::FileOutputStream> stream, bool written, const juce::File& file)
    {
        if (written)
            stream->flush();
        const bool ok = written && stream->getStatus().wasOk();
        stream.reset();
        if (! ok)
            file.deleteFile();
        return ok;
    }
} // namespace

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() <= 0 || ! (sampleRate > 0.0))
        return false;

    auto stream = openReplacing (file, 32768);
    if (stream == nullptr)
        return false;

    bool written = false;
    {
        juce::WavAudioFormat wav;
        auto borrowed = std::make_unique<BorrowedStream> (*stream);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (borrowed.get(), sampleRate, 2, 24, {}, 0));
        if (writer != nullptr)
        {
            juce::ignoreUnused (borrowed.release()); // now owned by the writer
            const float* channels[] = { buffer.getReadPointer (0),
                                        buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) };
            written = writer->writeFromFloatArrays (channels, 2, numSamples);
        }
        // The writer patches the header with the final length as it is destroyed.
    }
    return finish (std::move (stream), written, file);
}

bool writeMidiFile (const juce::File& file, const juce::MidiFile& midiFile)
{
    auto stream = openReplacing (file, 16384);
    if (stream == nullptr)
        return false;

    const bool written = midiFile.writeTo (*stream, 1);
    return finish (std::move (stream), written, file);
}
} // namespace cwl
