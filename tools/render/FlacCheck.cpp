#include "FlacCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The check runs on the libFLAC the framework decodes with. Built with its own copy, that copy sits
// in the shared code with C linkage but inside namespace juce::FlacNamespace, so its own header is
// read there too (the C headers it pulls in are already included above). Built against a system
// JUCE, the system's libFLAC is linked instead (Builds/JuceSource.cmake).
#if !JUCE_USE_FLAC
#error "torvale-render reads FLAC through the framework; this build has JUCE_USE_FLAC off"
#elif JUCE_INCLUDE_FLAC_CODE || !defined(JUCE_INCLUDE_FLAC_CODE)
namespace juce::FlacNamespace
{
#include <juce_audio_formats/codecs/flac/stream_decoder.h>
}
using namespace juce::FlacNamespace;
#else
#include <FLAC/stream_decoder.h>
#endif

namespace
{
struct Check
{
    juce::FileInputStream in;
    const std::atomic<bool>& abandon;
};

// The framework's copy leaves out libFLAC's file functions, so the file is fed through a stream.
FLAC__StreamDecoderReadStatus readFile (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                        void* check)
{
    auto& c = *static_cast<Check*> (check);
    if (c.abandon.load())
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    const int got = c.in.read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));
    *bytes = (size_t) juce::jmax (got, 0);
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                   : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus discardFrame (const FLAC__StreamDecoder*, const FLAC__Frame*,
                                             const FLAC__int32* const[], void* check)
{
    return static_cast<Check*> (check)->abandon.load() ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                                       : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Lost sync and bad frames leave a gap the checksum then reports.
void ignoreError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};
} // namespace

juce::String checkFlacChecksum (const juce::File& file, const std::atomic<bool>& abandon)
{
    Check check{juce::FileInputStream (file), abandon};
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());
    if (!check.in.openedOk() || decoder == nullptr ||
        !FLAC__stream_decoder_set_md5_checking (decoder.get(), true))
        return {};

    // libFLAC itself skips the comparison when the stored checksum is all zeros.
    if (FLAC__stream_decoder_init_stream (decoder.get(), readFile, nullptr, nullptr, nullptr, nullptr,
                                          discardFrame, nullptr, ignoreError,
                                          &check) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};

    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    const bool matches = FLAC__stream_decoder_finish (decoder.get()) != 0;

    if (!matches && !abandon.load())
        return "is truncated or damaged: its decoded audio does not match the checksum in its header";
    return {};
}
