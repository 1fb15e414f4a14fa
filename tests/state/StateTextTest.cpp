/*
 * Exercises the StateText checks on saved plugin state, from raw UTF-8 bytes through XML markup to
 * a whole binary block, and then the processor that loads such blocks. blockAround wraps a text in
 * the binary header, so damage can be placed in the text while the framing stays intact. The last
 * test loads a good state first and then requires that damaged ones change nothing.
 */
#include "StateText.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds a block by hand: two little-endian 32-bit words, the text, then a zero byte. The second
// word counts the text with its terminator, so "<a/>" gives 5 and a block of 13 bytes.
juce::MemoryBlock blockAround (const std::string& text)
{
    juce::MemoryBlock block;
    const juce::uint32 header[] = {juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                   juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size() + 1)};
    block.append (header, sizeof (header));
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

// Passes the length explicitly, so bytes after an embedded zero are within the range handed to the
// check.
bool strictUtf8 (const std::string& bytes)
{
    return StateText::isStrictUtf8 (reinterpret_cast<const unsigned char*> (bytes.data()),
                                    (int) bytes.size());
}

// Leaves the nesting limit at its default; the deep-nesting case calls isPlainXml directly to set
// another.
bool plainXml (const std::string& text)
{
    return StateText::isPlainXml (text.data(), (int) text.size());
}

const std::string goodState = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TorvaleParameters>"
                              "<PARAM id=\"threshold\" value=\"-30.0\"/><PARAM id=\"attack\" value=\"5.0\"/>"
                              "<PARAM id=\"release\" value=\"90.0\"/></TorvaleParameters>";
} // namespace

TEST (StateText, Utf8IsCheckedStrictly)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    // Entries with an embedded zero need the constructor that takes a length; from a bare literal
    // the string would end at that zero and the case would test something else.
    const Case cases[] = {
        {"plain ascii", true},
        {"\xc3\xa9t\xc3\xa9", true},            // été
        {"\xe2\x82\xac", true},                 // euro sign
        {"\xf0\x9f\x8e\xb5", true},             // a four-byte character
        {std::string ("ok\0\xff", 4), true},    // stops at the first zero byte
        {"\xc3", false},                        // lead byte at the very end
        {std::string ("\xe2\x82\0", 3), false}, // cut short by the terminator
        {"\xf8\x88\x80\x80\x80", false},        // five-byte form
        {"\xc0\xaf", false},                    // overlong
        {"\xed\xa0\x80", false},                // surrogate
        {"\xf4\x90\x80\x80", false},            // above U+10FFFF
        {"\x80", false},                        // stray continuation byte
    };
    for (const auto& c : cases)
        EXPECT_EQ (strictUtf8 (c.bytes), c.valid)
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
}

TEST (StateText, AcceptsWhatTheProcessorWritesAndPlainVariants)
{
    // Ties the check to real output: if the processor's format changed so that the check refused
    // it, saved sessions would be turned away.
    TORVALEAudioProcessor processor;
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_TRUE (StateText::isSafeToParse (saved.getData(), (int) saved.getSize()));

    EXPECT_TRUE (plainXml (goodState));
    EXPECT_TRUE (plainXml ("<a/>"));
    EXPECT_TRUE (plainXml ("<!-- note --><a x='1' y=\"&amp;&#65;&#x42;\">text <b/><![CDATA[<raw>]]></a>\n"));
}

TEST (StateText, RefusesMalformedMarkup)
{
    const char* cases[] = {
        "",
        "no markup",
        "<a>",                                   // never closed
        "<a></b>",                               // mismatched
        "<a/><b/>",                              // two roots
        "<a x=1/>",                              // unquoted attribute
        "<a x='1' x='2'/>",                      // repeated attribute
        "<a x='<'/>",                            // markup in an attribute
        "<a>&bogus</a>",                         // reference without ';'
        "<a>&#;</a>",                            // empty character reference
        "<!DOCTYPE a><a/>",                      // DTDs are not read
        "<?ml co?> <To>tt\"e<?xml cF-8\"?> tea", // made the framework's reader loop for ever
        "<a><?pi?></a>",                         // processing instruction inside an element
        "<a><!-- unterminated </a>",
    };
    for (const char* text : cases)
        EXPECT_FALSE (plainXml (text)) << text;

    // Forty balanced elements are well formed, so depth is the only ground for refusal: the
    // default limit rejects them and a limit of 64 accepts them.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<n>";
    for (int i = 0; i < 40; ++i)
        deep += "</n>";
    EXPECT_FALSE (plainXml (deep));
    EXPECT_TRUE (StateText::isPlainXml (deep.data(), (int) deep.size(), 64));
}

TEST (StateText, BlocksTheReaderRefusesAnywayAreLeftToIt)
{
    // A header alone, with the same first word as blockAround writes and a length of 1 but no
    // text. True here means that the check has no objection of its own, not that the block holds a
    // usable state.
    const unsigned char shortBlock[] = {0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0};
    EXPECT_TRUE (StateText::isSafeToParse (shortBlock, (int) sizeof (shortBlock)));
    EXPECT_TRUE (StateText::isSafeToParse (nullptr, 0));

    // The text would fail the UTF-8 check, so a true result shows that a block with a different
    // first word is passed over without judging its text.
    auto wrongMagic = blockAround ("\xc3");
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    EXPECT_TRUE (StateText::isSafeToParse (wrongMagic.getData(), (int) wrongMagic.getSize()));

    // The counterpart with an intact header: now the text is examined, and its unfinished last
    // character gets the block refused.
    const auto damaged = blockAround ("<a>\xc3");
    EXPECT_FALSE (StateText::isSafeToParse (damaged.getData(), (int) damaged.getSize()));
}

TEST (StateText, DamagedBlocksLeaveTheParametersAlone)
{
    TORVALEAudioProcessor processor;
    const auto good = blockAround (goodState);
    processor.setStateInformation (good.getData(), (int) good.getSize());
    // Proves that loading works at all; otherwise a processor that ignored every block would pass
    // the rest of the test.
    ASSERT_FLOAT_EQ (processor.parameters.getRawParameterValue ("threshold")->load(), -30.0f);

    // Taken once before the loop, so a change made by one damaged block would also show in the
    // comparisons after it.
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    const std::string damaged[] = {
        "<?ml co?> <To>tt\"e<?xml cF-8\"?> tea",
        goodState.substr (0, 60) + "\xe2\x82",
        "<?xml version=\"1.0\"?><TorvaleParameters><PARAM id=\"threshold\" "
        "value=\"nan\"/></TorvaleParameters>",
        "<?xml version=\"1.0\"?><TorvaleParameters><PARAM id=\"attack\" value=\"1e39\"/></TorvaleParameters>",
        "<?xml version=\"1.0\"?><OtherPlugin><PARAM id=\"threshold\" value=\"-20\"/></OtherPlugin>",
    };
    for (const auto& text : damaged)
    {
        const auto block = blockAround (text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        EXPECT_EQ (after, before) << text;
    }
}
