/*
 * Compares the pictures compiled into BinaryData with the table in ResourceTable.h, with the
 * source files on disk and with the PNG format. The parameterised tests take one table entry at a
 * time, from raw bytes through name lookup and header fields to the decoded image. The two plain
 * tests look at the set as a whole: that BinaryData's lists and the table name the same pictures,
 * and that the two pointer pictures have equal bytes.
 */
#include "ResourceTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace testresources;

namespace
{
// The binary-data tool's rule: every character that is not a letter or a digit becomes an underscore.
std::string identifierFor (const std::string& fileName)
{
    // "TORVALE BG_3.png" gives "TORVALE_BG_3_png": the space and the dot change, and the
    // underscore maps to itself.
    std::string identifier;
    // std::isalnum is undefined for negative values, so each char goes through unsigned char
    // first.
    for (auto c : fileName)
        identifier += std::isalnum ((unsigned char) c) ? c : '_';
    return identifier;
}

juce::uint32 bigEndian32 (const char* bytes)
{
    return juce::ByteOrder::bigEndianInt (bytes);
}

// Carries one table entry per test and no state of its own; four test bodies over six entries make
// 24 tests.
class CompiledResource : public testing::TestWithParam<Resource>
{
};

TEST_P (CompiledResource, HoldsTheSourceFileByteForByte)
{
    const auto& resource = GetParam();
    const auto file = juce::File (TORVALE_RESOURCE_DIR).getChildFile (resource.fileName);
    juce::MemoryBlock fileBytes;
    ASSERT_TRUE (file.loadFileAsData (fileBytes)) << file.getFullPathName();

    // Has to stop the test on a mismatch, because memcmp below reads the file's length from both
    // buffers.
    ASSERT_EQ ((size_t) resource.size, fileBytes.getSize());
    EXPECT_EQ (std::memcmp (resource.data, fileBytes.getData(), fileBytes.getSize()), 0);
}

TEST_P (CompiledResource, IsListedUnderTheIdentifierMadeFromItsFileName)
{
    const auto& resource = GetParam();
    EXPECT_EQ (identifierFor (resource.fileName), resource.identifier);

    // Starts at a value no resource can have, so a lookup that leaves it unwritten fails the size
    // check.
    int size = -1;
    // Both sides are const char*, so this compares addresses: the lookup must return the very
    // array the table points to.
    EXPECT_EQ (BinaryData::getNamedResource (resource.identifier, size), resource.data);
    EXPECT_EQ (size, resource.size);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (resource.identifier), resource.fileName);
}

TEST_P (CompiledResource, IsAnEightBitRgbaNonInterlacedPngOfTheStatedSize)
{
    const auto& resource = GetParam();
    // The PNG signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum
    // 4), so the fixed offsets below stay inside the data.
    ASSERT_GE (resource.size, 33);

    const char signature[] = "\x89PNG\r\n\x1a\n";
    ASSERT_EQ (std::memcmp (resource.data, signature, 8), 0);
    EXPECT_EQ (bigEndian32 (resource.data + 8), 13u) << "IHDR length";
    EXPECT_EQ (std::memcmp (resource.data + 12, "IHDR", 4), 0);
    EXPECT_EQ (bigEndian32 (resource.data + 16), (juce::uint32) resource.width);
    EXPECT_EQ (bigEndian32 (resource.data + 20), (juce::uint32) resource.height);

    // Width and height end at byte 24, and five one-byte fields follow.
    const auto* header = reinterpret_cast<const unsigned char*> (resource.data) + 24;
    EXPECT_EQ (header[0], 8) << "bit depth";
    EXPECT_EQ (header[1], 6) << "colour type (6 is RGBA)";
    EXPECT_EQ (header[2], 0) << "compression method";
    EXPECT_EQ (header[3], 0) << "filter method";
    EXPECT_EQ (header[4], 0) << "interlace method";
}

TEST_P (CompiledResource, DecodesOnceAndThenComesFromTheCache)
{
    const auto& resource = GetParam();
    const auto first = decode (resource);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), resource.width);
    EXPECT_EQ (first.getHeight(), resource.height);
    EXPECT_TRUE (first.hasAlphaChannel());

    // Image equality is identity of the pixel data: the second call shares the first call's, while a
    // decode that bypasses the cache makes pixel data of its own.
    const auto second = decode (resource);
    EXPECT_TRUE (second == first);

    // Decodes the same bytes directly, which shows that the equality above comes from sharing and
    // not from equal content.
    const auto uncached = juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size);
    ASSERT_TRUE (uncached.isValid());
    EXPECT_FALSE (uncached == first);
    EXPECT_EQ (uncached.getBounds(), first.getBounds());
}

// Test names may hold only letters, digits and underscores, so the identifier serves where a file
// name with spaces and dots would be rejected.
INSTANTIATE_TEST_SUITE_P (Resources, CompiledResource, testing::ValuesIn (allResources()),
                          [] (const auto& test) { return std::string (test.param.identifier); });

TEST (Resources, ListsExactlyTheSixPictures)
{
    // Together with the set comparison this rules out duplicates: six entries with one repeated
    // would leave only five in the set.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) allResources().size());

    std::set<std::string> listedIdentifiers, listedFileNames, expectedIdentifiers, expectedFileNames;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        listedIdentifiers.insert (BinaryData::namedResourceList[i]);
        listedFileNames.insert (BinaryData::originalFilenames[i]);
        EXPECT_EQ (identifierFor (BinaryData::originalFilenames[i]), BinaryData::namedResourceList[i])
            << "the two lists must be in the same order";
    }
    for (const auto& resource : allResources())
    {
        expectedIdentifiers.insert (resource.identifier);
        expectedFileNames.insert (resource.fileName);
    }
    EXPECT_EQ (listedIdentifiers, expectedIdentifiers);
    EXPECT_EQ (listedFileNames, expectedFileNames);

    // Must become 0 through the failed lookup itself, hence the different starting value.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("TORVALE_BG_5_png", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("TORVALE BG_3.png"), nullptr)
        << "looked up by identifier, not by file name";
}

TEST (Resources, AttackAndReleasePointersAreTheSamePicture)
{
    const auto& attack = attackPointer();
    const auto& release = releasePointer();
    ASSERT_EQ (attack.size, release.size);
    EXPECT_EQ (std::memcmp (attack.data, release.data, (size_t) attack.size), 0);
}
} // namespace
