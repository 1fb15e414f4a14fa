/*
 * Checks how an instance saves and restores its settings through two chunks: one listing the
 * controls by identifier, the other holding the processor's own state block. Chunks are read from
 * one instance and given to another, and the values, the saved bytes and the changes reported to a
 * recording controller are compared. The local encoder and decoder work on raw bytes, so the
 * controls layout is checked without the module's help. The two chunks treat bad input
 * differently: a damaged processor chunk is accepted without effect, a malformed controls chunk is
 * refused with an error.
 */
#include "AaxFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Decodes an 'elck' chunk by the published layout, independently of the module's code.
struct DecodedControls
{
    uint32_t version = 0;
    std::vector<std::pair<std::string, double>> entries;
};

// The layout is 4 bytes of magic, a 4-byte version and a 4-byte count, then for each entry one
// length byte, the identifier and 8 bytes of value. The function returns a value, so it cannot use
// ASSERT macros and reports through EXPECT instead.
DecodedControls decodeControls (const std::vector<uint8_t>& chunk)
{
    DecodedControls decoded;
    EXPECT_GE (chunk.size(), 12u);
    // EXPECT_GE records the failure but carries on, so this return is what prevents reading a
    // header that is not there.
    if (chunk.size() < 12)
        return decoded;
    EXPECT_EQ (std::string (chunk.begin(), chunk.begin() + 4), "elck");

    const auto u32 = [&] (size_t at)
    {
        // Low byte first: 04 00 00 00 reads as 4. The casts come before the shifts because a byte
        // is otherwise promoted to signed int, where shifting 0x80 or more by 24 does not fit.
        return uint32_t (chunk[at]) | uint32_t (chunk[at + 1]) << 8 | uint32_t (chunk[at + 2]) << 16 |
               uint32_t (chunk[at + 3]) << 24;
    };
    decoded.version = u32 (4);
    const uint32_t count = u32 (8);

    size_t at = 12;
    // The count comes from the chunk itself, so the loop also stops at the end of the data instead
    // of reading a length byte past it.
    for (uint32_t i = 0; i < count && at < chunk.size(); ++i)
    {
        const size_t length = chunk[at++];
        std::string id (chunk.begin() + static_cast<long> (at),
                        chunk.begin() + static_cast<long> (at + length));
        at += length;
        uint64_t bits = 0;
        // Runs from the last byte to the first because the lowest byte is stored first. For 1.0
        // the bytes are six times 00, then F0 3F, giving 0x3FF0000000000000.
        for (int b = 7; b >= 0; --b)
            bits = bits << 8 | chunk[at + static_cast<size_t> (b)];
        at += 8;
        double value = 0.0;
        // Copies the bit pattern; a cast from the integer would convert its numeric value instead.
        std::memcpy (&value, &bits, sizeof (value));
        decoded.entries.emplace_back (id, value);
    }
    // Catches both bytes left over after the last entry and a count that promises fewer entries
    // than are present.
    EXPECT_EQ (at, chunk.size());
    return decoded;
}

// Writes the layout decodeControls reads but checks nothing, which lets the tests build chunks
// with a foreign version, values out of range or unsuitable identifiers.
std::vector<uint8_t> encodeControls (uint32_t version,
                                     const std::vector<std::pair<std::string, double>>& entries)
{
    std::vector<uint8_t> out{'e', 'l', 'c', 'k'};
    const auto u32 = [&] (uint32_t v)
    {
        for (int s = 0; s < 32; s += 8)
            out.push_back (uint8_t (v >> s));
    };
    u32 (version);
    u32 (static_cast<uint32_t> (entries.size()));
    for (const auto& entry : entries)
    {
        // The length has a single byte, so identifiers can have at most 255 characters here; 256
        // would be written as 0.
        out.push_back (uint8_t (entry.first.size()));
        out.insert (out.end(), entry.first.begin(), entry.first.end());
        uint64_t bits = 0;
        std::memcpy (&bits, &entry.second, sizeof (bits));
        for (int s = 0; s < 64; s += 8)
            out.push_back (uint8_t (bits >> s));
    }
    return out;
}

// plugin may be null when a test needs only the module. Otherwise both sides get the same floats,
// which makes their state blocks comparable.
void setAll (aaxhost::Instance& instance, InProcessPlugin* plugin, float threshold, float attack,
             float release)
{
    for (const auto& [id, value] :
         {std::pair{"threshold", threshold}, {"attack", attack}, {"release", release}})
    {
        ASSERT_EQ (instance.set (id, value), TVAAX_OK);
        if (plugin != nullptr)
            plugin->setNormalised (id, value);
    }
}
} // namespace

TEST_F (AaxHostTest, OffersControlsChunkThenProcessorChunk)
{
    aaxhost::Instance instance (effectParametersProcedure());
    int32_t count = 0;
    ASSERT_EQ (instance.f().getNumberOfChunks (instance.get(), &count), TVAAX_OK);
    ASSERT_EQ (count, 2);

    uint32_t ids[2] = {};
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_EQ (instance.f().getChunkIdFromIndex (instance.get(), i, &ids[i]), TVAAX_OK);
    EXPECT_EQ (aaxhost::fourCC (ids[0]), "elck");
    EXPECT_EQ (aaxhost::fourCC (ids[1]), "juce");
    // The first character sits in the highest byte of the identifier: 6A is 'j', 75 'u', 63 'c'
    // and 65 'e'.
    EXPECT_EQ (ids[1], 0x6A756365u);

    uint32_t past = 0;
    // With two chunks the valid indices are 0 and 1, so 2 is the first one past the end. Hosts can
    // rely on this distinct error to stop enumerating.
    EXPECT_EQ (instance.f().getChunkIdFromIndex (instance.get(), 2, &past), TVAAX_ERR_NO_MORE_ITEMS);

    char name[64] = {};
    ASSERT_EQ (instance.f().getChunkName (instance.get(), ids[0], name, sizeof (name)), TVAAX_OK);
    EXPECT_STREQ (name, "Complete Controls State");
}

TEST_F (AaxHostTest, ProcessorChunkIsTheProcessorsStateBlockByteForByte)
{
    aaxhost::Instance instance (effectParametersProcedure());
    InProcessPlugin plugin;
    // Compared before any parameter is set, so the default states have to match as well.
    EXPECT_EQ (instance.chunk (TVAAX_CHUNK_PLUGIN_STATE), plugin.state());

    setAll (instance, &plugin, 0.25f, 0.75f, 0.125f);
    const auto chunk = instance.chunk (TVAAX_CHUNK_PLUGIN_STATE);
    EXPECT_EQ (chunk, plugin.state());
    // Stops the test before the next line takes four bytes from a chunk that might be shorter.
    ASSERT_GT (chunk.size(), 8u);
    EXPECT_EQ (std::string (chunk.begin(), chunk.begin() + 4), "VC2!");
}

TEST_F (AaxHostTest, ProcessorChunkMovedToAnotherInstanceBringsItsValuesToTheHostSide)
{
    aaxhost::Instance source (effectParametersProcedure());
    setAll (source, nullptr, 0.9f, 0.02f, 0.6f);
    ASSERT_EQ (source.set (TVAAX_MASTER_BYPASS_ID, 1.0), TVAAX_OK);
    const auto chunk = source.chunk (TVAAX_CHUNK_PLUGIN_STATE);

    aaxhost::Instance target (effectParametersProcedure());
    aaxhost::RecordingController hostSide;
    const auto controller = hostSide.controller();
    // The controller is connected before the chunk is set; otherwise the changes made by the chunk
    // would not be recorded.
    ASSERT_EQ (target.f().initialize (target.get(), &controller), TVAAX_OK);

    ASSERT_EQ (target.setChunk (TVAAX_CHUNK_PLUGIN_STATE, chunk), TVAAX_OK);

    const auto told = hostSide.latestValues();
    ASSERT_EQ (told.size(), 3u) << "the host side hears of the three parameters, bypass is not in this chunk";
    for (const char* id : {"threshold", "attack", "release"})
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (told.count (id), 1u);
        EXPECT_EQ (told.at (id), source.value (id));
        EXPECT_EQ (target.value (id), source.value (id));
    }
    // latestValues is looked up by identifier and gives one value for each, so a repeated report
    // would be hidden there. The raw list of changes shows it.
    EXPECT_EQ (hostSide.changes.size(), 3u) << "each parameter is told once";
    // The source had bypass at 1.0. The target staying at 0.0 proves that this chunk does not
    // carry it.
    EXPECT_EQ (target.value (TVAAX_MASTER_BYPASS_ID), 0.0);
    EXPECT_EQ (target.chunk (TVAAX_CHUNK_PLUGIN_STATE), chunk);
}

TEST_F (AaxHostTest, DamagedProcessorChunksChangeNothing)
{
    aaxhost::Instance donor (effectParametersProcedure());
    setAll (donor, nullptr, 0.9f, 0.9f, 0.9f);
    auto good = donor.chunk (TVAAX_CHUNK_PLUGIN_STATE);

    auto wrongMagic = good;
    // Flips the lowest bit of the first byte, turning 'V' (0x56) into 'W' (0x57).
    wrongMagic[0] ^= 0x01;
    auto zeroLength = good;
    std::fill (zeroLength.begin() + 4, zeroLength.begin() + 8, uint8_t (0));
    auto foreignRoot = good;
    // Both names have 17 characters, so the replacement leaves the chunk's size and its length
    // field correct and the name is the only thing wrong.
    const std::string from = "TorvaleParameters", to = "OtherParameterSet";
    // Replaces each occurrence, since a name left in one place would make the data inconsistent
    // rather than foreign.
    for (auto at = std::search (foreignRoot.begin(), foreignRoot.end(), from.begin(), from.end());
         at != foreignRoot.end(); at = std::search (at + 1, foreignRoot.end(), from.begin(), from.end()))
        std::copy (to.begin(), to.end(), at);

    const std::vector<std::vector<uint8_t>> damaged{
        {}, std::vector<uint8_t> (good.begin(), good.begin() + 8), wrongMagic, zeroLength, foreignRoot};

    aaxhost::Instance target (effectParametersProcedure());
    const auto before = target.chunk (TVAAX_CHUNK_PLUGIN_STATE);
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        SCOPED_TRACE (i);
        // The call reports success although the data is ignored, so only the comparison on the
        // next line shows that nothing was applied.
        EXPECT_EQ (target.setChunk (TVAAX_CHUNK_PLUGIN_STATE, damaged[i]), TVAAX_OK);
        EXPECT_EQ (target.chunk (TVAAX_CHUNK_PLUGIN_STATE), before);
    }

    // The same instance still takes a good chunk afterwards.
    ASSERT_EQ (target.setChunk (TVAAX_CHUNK_PLUGIN_STATE, good), TVAAX_OK);
    // Proves that the chunk the damaged variants were made from is itself accepted, so their
    // rejection is due to the damage.
    EXPECT_EQ (target.chunk (TVAAX_CHUNK_PLUGIN_STATE), good);
}

TEST_F (AaxHostTest, ControlsChunkFollowsItsPublishedLayout)
{
    aaxhost::Instance instance (effectParametersProcedure());
    setAll (instance, nullptr, 0.3f, 0.6f, 0.9f);
    ASSERT_EQ (instance.set (TVAAX_MASTER_BYPASS_ID, 1.0), TVAAX_OK);

    const auto decoded = decodeControls (instance.chunk (TVAAX_CHUNK_CONTROLS));
    EXPECT_EQ (decoded.version, TVAAX_CONTROLS_CHUNK_VERSION);
    // An ASSERT because the loop below indexes four entries.
    ASSERT_EQ (decoded.entries.size(), 4u);
    const char* ids[] = {"threshold", "attack", "release", TVAAX_MASTER_BYPASS_ID};
    for (size_t i = 0; i < 4; ++i)
    {
        // The order of the entries is part of what is checked: the three parameters first, bypass
        // last.
        EXPECT_EQ (decoded.entries[i].first, ids[i]);
        // Compared with the value read back, not with the literal: 0.3f widened to double is not
        // equal to 0.3.
        EXPECT_EQ (decoded.entries[i].second, instance.value (ids[i]));
    }
    EXPECT_EQ (decoded.entries[3].second, 1.0);
}

TEST_F (AaxHostTest, ControlsChunkMovesEveryValueIncludingBypass)
{
    aaxhost::Instance source (effectParametersProcedure());
    setAll (source, nullptr, 0.15f, 0.45f, 0.85f);
    ASSERT_EQ (source.set (TVAAX_MASTER_BYPASS_ID, 1.0), TVAAX_OK);

    aaxhost::Instance target (effectParametersProcedure());
    aaxhost::RecordingController hostSide;
    const auto controller = hostSide.controller();
    ASSERT_EQ (target.f().initialize (target.get(), &controller), TVAAX_OK);

    ASSERT_EQ (target.setChunk (TVAAX_CHUNK_CONTROLS, source.chunk (TVAAX_CHUNK_CONTROLS)), TVAAX_OK);

    for (const char* id : {"threshold", "attack", "release", TVAAX_MASTER_BYPASS_ID})
    {
        EXPECT_EQ (target.value (id), source.value (id)) << id;
        EXPECT_EQ (hostSide.latestValues()[id], source.value (id)) << id;
    }
    // Equal values must also yield equal processor state, so restoring through the controls chunk
    // reaches the processor and not only the host side.
    EXPECT_EQ (target.chunk (TVAAX_CHUNK_PLUGIN_STATE), source.chunk (TVAAX_CHUNK_PLUGIN_STATE));

    // Unknown identifiers are skipped, known ones still applied.
    const auto partial = encodeControls (1, {{"someday", 0.5}, {"attack", 0.0}});
    ASSERT_EQ (target.setChunk (TVAAX_CHUNK_CONTROLS, partial), TVAAX_OK);
    EXPECT_EQ (target.value ("attack"), 0.0);
    // A parameter the chunk does not mention keeps the value it had.
    EXPECT_EQ (target.value ("threshold"), source.value ("threshold"));
}

TEST_F (AaxHostTest, MalformedControlsChunksAreRefusedAndChangeNothing)
{
    // The base for the broken variants: 12 header bytes, 18 for "threshold" and 15 for "attack",
    // 45 in all.
    const auto good = encodeControls (1, {{"threshold", 1.0}, {"attack", 1.0}});
    auto trailing = good;
    trailing.push_back (0);
    auto wrongMagic = good;
    wrongMagic[3] = 'x';
    auto countTooHigh = good;
    // Byte 8 is the low byte of the count, raised from 2 to 3, so a third entry would have to
    // start where the data ends.
    countTooHigh[8] = 3;

    const struct
    {
        const char* what;
        std::vector<uint8_t> chunk;
    } cases[] = {
        {"empty", {}},
        {"header only, cut", std::vector<uint8_t> (good.begin(), good.begin() + 11)},
        {"wrong magic", wrongMagic},
        {"other version", encodeControls (2, {{"threshold", 1.0}})},
        {"entry cut short", std::vector<uint8_t> (good.begin(), good.end() - 1)},
        {"trailing byte", trailing},
        {"count above entries", countTooHigh},
        {"value above 1", encodeControls (1, {{"threshold", 1.5}})},
        {"value below 0", encodeControls (1, {{"threshold", -0.25}})},
        {"not a number", encodeControls (1, {{"threshold", std::numeric_limits<double>::quiet_NaN()}})},
        {"empty identifier", encodeControls (1, {{"", 0.5}})},
        {"identifier too long", encodeControls (1, {{std::string (32, 'a'), 0.5}})},
    };

    aaxhost::Instance target (effectParametersProcedure());
    aaxhost::RecordingController hostSide;
    const auto controller = hostSide.controller();
    ASSERT_EQ (target.f().initialize (target.get(), &controller), TVAAX_OK);
    // Taken from the controls chunk because it covers bypass as well as the three parameters.
    const auto before = target.chunk (TVAAX_CHUNK_CONTROLS);

    for (const auto& c : cases)
    {
        EXPECT_EQ (target.setChunk (TVAAX_CHUNK_CONTROLS, c.chunk), TVAAX_ERR_INVALID_DATA) << c.what;
        EXPECT_EQ (target.chunk (TVAAX_CHUNK_CONTROLS), before) << c.what;
    }
    // No change may be reported at all, not even one that is taken back afterwards, so a chunk has
    // to be checked completely before any of it is applied.
    EXPECT_TRUE (hostSide.changes.empty());

    ASSERT_EQ (target.setChunk (TVAAX_CHUNK_CONTROLS, good), TVAAX_OK);
    EXPECT_EQ (target.value ("threshold"), 1.0);
}

TEST_F (AaxHostTest, ChunkCallsCheckSizesAndIdentifiers)
{
    aaxhost::Instance instance (effectParametersProcedure());
    auto& f = instance.f();

    for (uint32_t id : {TVAAX_CHUNK_CONTROLS, TVAAX_CHUNK_PLUGIN_STATE})
    {
        SCOPED_TRACE (aaxhost::fourCC (id));
        uint32_t size = 0;
        ASSERT_EQ (f.getChunkSize (instance.get(), id, &size), TVAAX_OK);
        std::vector<uint8_t> buffer (size);
        uint32_t written = 0;
        // One byte less than needed is the closest case that must fail. The full size is still
        // written out, so a host can allocate again and retry.
        EXPECT_EQ (f.getChunk (instance.get(), id, buffer.data(), size - 1, &written),
                   TVAAX_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ (written, size) << "a short buffer is answered with the size needed";
    }

    const uint32_t unknown = TVAAX_FOURCC ('n', 'o', 'p', 'e');
    uint32_t size = 0, written = 0;
    uint8_t byte = 0;
    char name[32] = {};
    EXPECT_EQ (f.getChunkSize (instance.get(), unknown, &size), TVAAX_ERR_UNKNOWN_ID);
    EXPECT_EQ (f.getChunk (instance.get(), unknown, &byte, 1, &written), TVAAX_ERR_UNKNOWN_ID);
    EXPECT_EQ (f.setChunk (instance.get(), unknown, &byte, 1), TVAAX_ERR_UNKNOWN_ID);
    EXPECT_EQ (f.getChunkName (instance.get(), unknown, name, sizeof (name)), TVAAX_ERR_UNKNOWN_ID);
    // A known identifier with a null pointer and a length of 4, so the refusal is about the
    // pointer and not the identifier.
    EXPECT_EQ (f.setChunk (instance.get(), TVAAX_CHUNK_PLUGIN_STATE, nullptr, 4), TVAAX_ERR_NULL_ARGUMENT);
}
