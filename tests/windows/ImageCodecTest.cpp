// The Windows build's image codecs (glue/stb-codecs) behind the framework's loaders: every picture the
// plug-in embeds decodes to exactly the pixels the Linux build (libpng) decodes, damaged data is
// refused without a crash, and what the framework writes reads back.
#include "ReferenceFiles.h"

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace
{
// Copies the embedded bytes into a block of their own, so the damage test can cut and overwrite
// them without touching the data compiled into the program.
juce::MemoryBlock resource (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return {data, (size_t) size};
}

// The format is picked from the leading bytes, so PNG and JPEG data share this path. Data that no
// codec accepts comes back as an invalid image, which is what the damage test looks for.
juce::Image decode (const juce::MemoryBlock& bytes)
{
    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}

// Position of the first chunk of the type, at its length field; -1 when there is none.
int findChunk (const juce::MemoryBlock& png, const char* type)
{
    const auto* bytes = static_cast<const juce::uint8*> (png.getData());
    // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its data
    // and a 4-byte CRC, so 12 bytes is the smallest possible chunk and the loop condition keeps
    // the length and type reads inside the block.
    for (size_t pos = 8; pos + 12 <= png.getSize();)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + pos);
        if (std::memcmp (bytes + pos + 4, type, 4) == 0)
            return (int) pos;
        // The length field counts the data only. A 13-byte header chunk at 8 therefore puts the
        // next chunk at 8 + 13 + 12 = 33.
        pos += length + 12;
    }
    return -1;
}

void putBigEndian (void* where, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (where);
    // Shifts by 24, 16, 8 and 0, so 0x7ffffff0 is stored as 7f ff ff f0 whatever the byte order of
    // the machine.
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (value >> (24 - 8 * i));
}

// Reads the chunk's own length field to find its end, so that field must still be right when this
// is called.
void fixCrc (juce::MemoryBlock& png, int chunk)
{
    auto* bytes = static_cast<juce::uint8*> (png.getData());
    const auto length = juce::ByteOrder::bigEndianInt (bytes + chunk);
    // A PNG CRC covers the type and the data but not the length: for a 13-byte header that is 17
    // bytes from chunk + 4, and the CRC itself sits at chunk + 21.
    const auto crc = (juce::uint32) crc32 (0, bytes + chunk + 4, length + 4);
    putBigEndian (bytes + chunk + 8 + length, crc);
}

// Opaque colours and fully transparent pixels survive premultiplication exactly.
juce::Image smallPicture()
{
    juce::Image image (juce::Image::ARGB, 7, 5, true);
    // Columns 0 to 5 are opaque and column 6 has alpha 0. The largest values, 6 * 30 = 180 and 4 *
    // 50 = 200, still fit in a byte.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (x * 30), (juce::uint8) (y * 50), 200,
                                            (juce::uint8) (x == 6 ? 0 : 255)));
    return image;
}
} // namespace

TEST (WindowsImageCodecs, EveryEmbeddedPictureDecodesToTheLinuxPixels)
{
    const juce::File folder (TORVALE_LINUX_REFERENCE);
    // An empty resource list would let the loop below pass without comparing anything.
    ASSERT_GT (BinaryData::namedResourceListSize, 0);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        SCOPED_TRACE (name.toStdString());
        const auto linuxPixels = reference::readPixels (reference::pictureFile (folder, name));
        ASSERT_TRUE (linuxPixels.isValid()) << "no Linux reference for " << name
                                            << ": tools/test.sh writes it with torvale-windows-reference";

        const auto image = decode (resource (BinaryData::namedResourceList[i]));
        ASSERT_TRUE (image.isValid());
        // The sizes must agree before the pixel loop, because the reference pixels are indexed by
        // the image's coordinates with no bounds check.
        ASSERT_EQ (image.getWidth(), linuxPixels.width);
        ASSERT_EQ (image.getHeight(), linuxPixels.height);

        // Counts every unlike pixel but describes just the first: the increment sits behind the
        // comparison, so it runs only for a mismatch and equals 0 once.
        int differing = 0;
        juce::String first;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != linuxPixels.at (x, y) && differing++ == 0)
                    first << "first at " << x << "," << y << ": "
                          << image.getPixelAt (x, y).toDisplayString (true) << " instead of "
                          << linuxPixels.at (x, y).toDisplayString (true);
        // An expectation rather than an assertion, so one picture with wrong pixels does not keep
        // the remaining ones from being compared.
        EXPECT_EQ (differing, 0) << "pixels unlike the Linux decoder's, " << first;
    }
}

TEST (WindowsImageCodecs, DamagedPicturesAreRefused)
{
    const auto good = resource ("knob_line_torvale_attack_png");
    // The untouched picture has to decode first, otherwise the refusals below would prove nothing
    // about the damage.
    ASSERT_TRUE (decode (good).isValid());
    const int idat = findChunk (good, "IDAT");
    const int ihdr = findChunk (good, "IHDR");
    // findChunk answers -1 when the chunk is absent, and the edits below use these positions as
    // offsets without checking them again.
    ASSERT_GT (idat, 0);
    ASSERT_EQ (ihdr, 8);

    // One way to spoil the picture: apply edits the block it is given in place, and what names the
    // case in a failure message.
    struct Damage
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> apply;
    };
    // The cases reach different depths of the decoder. A cut at 20 leaves the signature, the
    // chunk's length and type, and only the width; a cut of 12 bytes from the end takes off
    // exactly an end chunk, which has no data. Where the CRC is made right again, the damage gets
    // past the checksum and has to be caught by what follows it.
    const Damage damages[] = {
        {"cut after the signature", [] (juce::MemoryBlock& b) { b.setSize (8); }},
        {"cut inside the header", [] (juce::MemoryBlock& b) { b.setSize (20); }},
        {"cut inside the image data", [idat] (juce::MemoryBlock& b) { b.setSize ((size_t) idat + 40); }},
        {"cut before the end chunk", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 12); }},
        {"image data byte changed (CRC now wrong)",
         [idat] (juce::MemoryBlock& b) { static_cast<char*> (b.getData())[idat + 20] ^= 0x5a; }},
        {"image data overwritten, CRC made right",
         [idat] (juce::MemoryBlock& b)
         {
             // Skips the length and type and overwrites the start of the compressed stream. A
             // first byte of 0xff names compression method 15, while zlib data must say 8.
             std::memset (static_cast<char*> (b.getData()) + idat + 8, 0xff, 32);
             fixCrc (b, idat);
         }},
        {"header says 0 x 0, CRC made right",
         [ihdr] (juce::MemoryBlock& b)
         {
             // Width and height are the first eight data bytes of the header chunk.
             std::memset (static_cast<char*> (b.getData()) + ihdr + 8, 0, 8);
             fixCrc (b, ihdr);
         }},
        {"header says a huge picture, CRC made right",
         [ihdr] (juce::MemoryBlock& b)
         {
             // Width at offset 16 and height at 20 get the largest value PNG permits. That
             // announces about 2^62 pixels, more than a 32-bit size can express or memory can
             // hold.
             putBigEndian (static_cast<char*> (b.getData()) + ihdr + 8, 0x7fffffff);
             putBigEndian (static_cast<char*> (b.getData()) + ihdr + 12, 0x7fffffff);
             fixCrc (b, ihdr);
         }},
        {"chunk length beyond the file", [idat] (juce::MemoryBlock& b)
         { putBigEndian (static_cast<char*> (b.getData()) + idat, 0x7ffffff0); }},
        {"JPEG start followed by noise",
         [] (juce::MemoryBlock& b)
         {
             // All 300 bytes are rewritten below, so nothing of the PNG remains.
             b.setSize (300);
             auto* bytes = static_cast<juce::uint8*> (b.getData());
             for (int i = 0; i < 300; ++i)
                 bytes[i] = (juce::uint8) (i * 37 + 11);
             // Set after the noise so that it is not overwritten: ff d8 ff is how a JPEG begins,
             // which steers the data to that decoder.
             bytes[0] = 0xff, bytes[1] = 0xd8, bytes[2] = 0xff;
         }},
    };

    // Each case works on a fresh copy of the good picture, so damage does not add up from one case
    // to the next.
    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.what);
        auto bytes = good;
        damage.apply (bytes);
        EXPECT_FALSE (decode (bytes).isValid());
    }
}

TEST (WindowsImageCodecs, WrittenPicturesReadBack)
{
    // PNG: lossless through the framework's writer and reader, alpha included.
    const auto picture = smallPicture();
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    const auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 7);
    ASSERT_EQ (image.getHeight(), 5);
    // Without an alpha channel the transparent column could not have survived the trip.
    EXPECT_TRUE (image.hasAlphaChannel());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ (image.getPixelAt (x, y), picture.getPixelAt (x, y)) << x << "," << y;

    // JPEG: same size and colours within the codec's loss.
    juce::Image flat (juce::Image::RGB, 32, 16, false);
    // The image was created uncleared, so this fills every pixel. A single colour leaves no edges
    // for JPEG to blur, and any one pixel can stand for the whole picture.
    flat.clear (flat.getBounds(), juce::Colour (0xff3c8ad2));
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.95f);
    ASSERT_TRUE (jpeg.writeImageToStream (flat, out));
    const auto back = juce::ImageFileFormat::loadFrom (out.getData(), out.getDataSize());
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getWidth(), 32);
    EXPECT_EQ (back.getHeight(), 16);
    const auto c = back.getPixelAt (10, 8);
    // The tolerance allows for colour conversion and quantisation: red 0x3c is 60, so 56 to 64
    // passes.
    EXPECT_NEAR (c.getRed(), 0x3c, 4);
    EXPECT_NEAR (c.getGreen(), 0x8a, 4);
    EXPECT_NEAR (c.getBlue(), 0xd2, 4);
}
