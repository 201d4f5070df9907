// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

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

    // Some writers (the framework's MIDI file among them) ignore what their stream's writes return,
    // and the file stream itself notices neither a short write nor a short flush of its buffer.
    // This remembers every failed write and how far the file should reach, so that the caller can
    // compare that with the size of what reached the disk.
    class CheckedStream final : public juce::OutputStream
    {
    public:
        explicit CheckedStream (juce::FileOutputStream& s) : target (s) {}
        void flush() override { target.flush(); }
        bool setPosition (juce::int64 pos) override { return target.setPosition (pos); }
        juce::int64 getPosition() override { return target.getPosition(); }
        bool write (const void* data, size_t numBytes) override
        {
            const bool ok = target.write (data, numBytes);
            failed = failed || ! ok;
            extent = juce::jmax (extent, target.getPosition());
            return ok;
        }

        bool failed = false;
        juce::int64 extent = 0;

    private:
        juce::FileOutputStream& target;
    };

    std::filesystem::path pathOf (const juce::File& f)
    {
        return std::filesystem::u8path (f.getFullPathName().toStdString());
    }

    // Writes through `write` into a hidden temporary file beside `file`, then renames it over
    // `file`. A rename within one folder replaces the old file in one step (on every platform the
    // standard library supports), so at no moment is there neither the old file nor the whole new
    // one. The temporary file is removed whenever the write does not complete.
    bool writeReplacing (const juce::File& file, size_t bufferSize,
                         const std::function<bool (juce::OutputStream&)>& write)
    {
        const auto folder = file.getParentDirectory();
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return false;
        if (file.isDirectory())
            return false;

        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        juce::int64 extent = 0;
        {
            juce::FileOutputStream stream (temporary.getFile(), bufferSize);
            if (! stream.openedOk())
                return false;
            CheckedStream checked (stream);
            if (! write (checked) || checked.failed)
                return false;
            stream.flush();
            if (! stream.getStatus().wasOk())
                return false;
            extent = checked.extent;
        }
        if (temporary.getFile().getSize() != extent)
            return false; // part of it never reached the disk

        std::error_code error;
        std::filesystem::rename (pathOf (temporary.getFile()), pathOf (file), error);
        return ! error;
    }
} // namespace

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() <= 0 || ! (sampleRate > 0.0))
        return false;

    return writeReplacing (file, 32768,
                           [&] (juce::OutputStream& stream)
                           {
                               juce::WavAudioFormat wav;
                               auto borrowed = std::make_unique<BorrowedStream> (stream);
                               std::unique_ptr<juce::AudioFormatWriter> writer (
                                   wav.createWriterFor (borrowed.get(), sampleRate, 2, 24, {}, 0));
                               if (writer == nullptr)
                                   return false;
                               juce::ignoreUnused (borrowed.release()); // now owned by the writer
                               const float* channels[] = { buffer.getReadPointer (0),
                                                           buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) };
                               // The writer patches the header with the final length as it is
                               // destroyed, on the way out of here, before the stream is flushed.
                               return writer->writeFromFloatArrays (channels, 2, numSamples);
                           });
}

bool writeMidiFile (const juce::File& file, const juce::MidiFile& midiFile)
{
    return writeReplacing (file, 16384, [&] (juce::OutputStream& stream) { return midiFile.writeTo (stream, 1); });
}

juce::File freshDragFile (const juce::File& dragFolder, const juce::String& fileName)
{
    // A random name cannot be taken by another instance of the plug-in between the check and the
    // creation, unlike a counted one.
    auto folder = dragFolder.getChildFile (juce::Uuid().toString());
    while (folder.exists())
        folder = dragFolder.getChildFile (juce::Uuid().toString());
    folder.createDirectory();
    return folder.getChildFile (fileName);
}

void removeStaleDragFiles (const juce::File& dragFolder, juce::RelativeTime maxAge, juce::Time now)
{
    if (! dragFolder.isDirectory())
        return;
    const auto oldest = now - maxAge;
    for (const auto& entry : dragFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        auto newest = entry.getLastModificationTime();
        if (entry.isDirectory())
            for (const auto& inside : entry.findChildFiles (juce::File::findFilesAndDirectories, true))
                newest = juce::jmax (newest, inside.getLastModificationTime());
        if (newest < oldest)
            entry.deleteRecursively();
    }
}
} // namespace cwl
