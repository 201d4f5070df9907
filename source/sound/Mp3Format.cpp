// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Mp3Format.h"

#include <mpg123.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace cwl
{
namespace
{
    // mpg123 reads through the framework's stream, so any stream the format manager opens works.
    ssize_t readFromStream (void* handle, void* buffer, size_t bytes)
    {
        auto* in = static_cast<juce::InputStream*> (handle);
        size_t total = 0;
        while (total < bytes)
        {
            const auto chunk = (int) std::min<size_t> (bytes - total, 1 << 20);
            const auto got = in->read (static_cast<char*> (buffer) + total, chunk);
            if (got <= 0)
                break;
            total += (size_t) got;
        }
        return (ssize_t) total;
    }

    off_t seekInStream (void* handle, off_t offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (handle);
        juce::int64 target = offset;
        if (whence == SEEK_CUR)
            target += in->getPosition();
        else if (whence == SEEK_END)
        {
            const auto total = in->getTotalLength();
            if (total < 0)
                return -1;
            target += total;
        }
        else if (whence != SEEK_SET)
            return -1;
        if (target < 0 || ! in->setPosition (target))
            return -1;
        return (off_t) in->getPosition();
    }

    void initialiseLibrary()
    {
        // Needed once per process by libraries older than 1.27, and not thread-safe there.
        static std::once_flag once;
        std::call_once (once, [] { mpg123_init(); });
    }

    class Mp3Reader final : public juce::AudioFormatReader
    {
    public:
        explicit Mp3Reader (juce::InputStream* source) : juce::AudioFormatReader (source, "MP3 file") {}

        ~Mp3Reader() override { closeHandle(); }

        // Opens the stream from its start; false when it holds no MPEG audio, or none that is
        // left once the gap is taken off.
        bool open (bool gapless)
        {
            closeHandle();
            if (! input->setPosition (0))
                return false;
            initialiseLibrary();
            int error = MPG123_OK;
            handle = mpg123_new (nullptr, &error);
            if (handle == nullptr)
                return false;

            // ID3v2 tags are skipped unread: nothing in them is used.
            mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
            mpg123_param (handle, gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
            mpg123_format_none (handle);
            const long* rates = nullptr;
            size_t rateCount = 0;
            mpg123_rates (&rates, &rateCount);
            for (size_t i = 0; i < rateCount; ++i)
                mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

            if (mpg123_replace_reader_handle (handle, readFromStream, seekInStream, nullptr) != MPG123_OK
                || mpg123_open_handle (handle, input) != MPG123_OK)
                return false;

            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK
                || encoding != MPG123_ENC_FLOAT_32 || (channels != 1 && channels != 2) || rate <= 0)
                return false;

            // Later frames of another channel count or rate are converted to this one, so the
            // output keeps the layout the reader reports.
            mpg123_format_none (handle);
            mpg123_format (handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);

            // Counted frame by frame: a header's claim of length may be damaged.
            if (mpg123_scan (handle) != MPG123_OK)
                return false;
            const auto length = (juce::int64) mpg123_length (handle);
            if (length <= 0 || mpg123_seek (handle, 0, SEEK_SET) != 0)
                return false;

            sampleRate = (double) rate;
            numChannels = (unsigned int) channels;
            lengthInSamples = length;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            position = 0;
            return true;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                               startSampleInFile, numSamples, lengthInSamples);
            if (numSamples <= 0)
                return true;

            if (startSampleInFile != position)
            {
                if (mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET) < 0)
                    return false;
                position = startSampleInFile;
            }

            const int channels = (int) numChannels;
            const int frameBytes = channels * (int) sizeof (float);
            int written = 0;
            int idleCalls = 0;
            while (written < numSamples)
            {
                const int wanted = std::min (numSamples - written, 4096);
                interleaved.resize ((size_t) (wanted * channels));
                size_t done = 0;
                const int result = mpg123_read (handle, interleaved.data(), (size_t) (wanted * frameBytes), &done);
                const int got = std::min (wanted, (int) (done / (size_t) frameBytes));

                for (int ch = 0; ch < numDestChannels; ++ch)
                {
                    if (destChannels[ch] == nullptr)
                        continue;
                    auto* dest = reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + written;
                    const int from = std::min (ch, channels - 1);
                    for (int i = 0; i < got; ++i)
                        dest[i] = interleaved[(size_t) (i * channels + from)];
                }
                written += got;
                position += got;

                // A damaged stream may end before the frames counted on opening: the rest is
                // silence. A new format carries no samples, so a call or two may return none.
                const bool finished = result == MPG123_DONE || (result != MPG123_OK && result != MPG123_NEW_FORMAT);
                idleCalls = got > 0 ? 0 : idleCalls + 1;
                if (finished || idleCalls > 4)
                    break;
            }

            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr)
                    juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + written,
                                                        numSamples - written);
            return true;
        }

    private:
        void closeHandle()
        {
            if (handle != nullptr)
            {
                mpg123_close (handle);
                mpg123_delete (handle);
                handle = nullptr;
            }
        }

        mpg123_handle* handle = nullptr;
        juce::int64 position = 0; // the sample the next mpg123_read starts at
        std::vector<float> interleaved;
    };
} // namespace

Mp3Format::Mp3Format() : juce::AudioFormat ("MP3 file", ".mp3") {}

juce::Array<int> Mp3Format::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mp3Format::getPossibleBitDepths()
{
    return {};
}

juce::AudioFormatReader* Mp3Format::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
{
    if (source == nullptr)
        return nullptr;
    auto reader = std::make_unique<Mp3Reader> (source);
    // Fewer samples than the gap claims means the tag is damaged: the file is read as decoded.
    if ((reader->open (true) && reader->lengthInSamples >= 64) || reader->open (false))
        return reader.release();
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

juce::AudioFormatWriter* Mp3Format::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                     const juce::StringPairArray&, int)
{
    return nullptr;
}
} // namespace cwl
