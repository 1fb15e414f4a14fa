/*
 * Decides whether the text in a saved state block may go to the XML reader. isSafeToParse unwraps
 * the block's eight-byte header, then runs the byte-level UTF-8 check and after it the markup
 * check. The markup check is a single forward pass by a small recursive-descent style checker
 * whose methods share one cursor. Each method either moves the cursor past what it accepted or
 * returns false, and a false ends the whole check. Nothing is built or decoded for the caller; the
 * answer is only yes or no.
 */
#include "StateText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace StateText
{
bool isStrictUtf8 (const unsigned char* text, int numBytes)
{
    int i = 0;
    while (i < numBytes && text[i] != 0)
    {
        const unsigned char lead = text[i];
        int extra = 0;
        std::uint32_t codePoint = lead;

        // The lead byte fixes the sequence length and contributes its low bits. C0 and C1 could
        // only start overlong two-byte forms, and F5 upwards would exceed 10FFFF, so they are
        // refused here together with stray continuation bytes.
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, codePoint = lead & 0x07u;
        else
            return false;

        // The last byte needed is at i + extra. With i = 9 and extra = 2 that is byte 11, so
        // numBytes must be at least 12.
        if (i + extra >= numBytes && extra > 0)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3, and (3 << 6) | 29 hex
            // gives E9.
            codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
        }

        // E0 80 80 would decode to 0, which fits in fewer bytes, so it counts as overlong.
        // Surrogates D800 to DFFF are not characters and are refused as well.
        const bool overlong = (extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }
    return true;
}

namespace
{
// A cursor over the text: s is the next unread byte and never passes end. An instance serves for
// one check, because the cursor is not rewound.
class PlainXmlChecker
{
public:
    PlainXmlChecker (const char* text, int numBytes, int depthLimit)
        : s (text)
        , end (text + numBytes)
        , maxDepth (depthLimit)
    {
        // The text ends at the first zero byte if there is one, so the final s == end test means
        // that everything before it was consumed.
        if (const void* zero = std::memchr (text, 0, (size_t) numBytes))
            end = static_cast<const char*> (zero);
    }

    bool check()
    {
        skipSpace();
        // A declaration is accepted only here. Any later "<?" or "<!DOCTYPE" fails in element(),
        // where a name must follow the '<'.
        if (startsWith ("<?xml") && !skipPast ("?>"))
            return false;
        if (!skipMisc())
            return false;
        if (!element())
            return false;
        // Only whitespace and comments may follow the root; a second root element leaves s short
        // of end.
        return skipMisc() && s == end;
    }

private:
    const char* s;
    const char* end;
    int maxDepth;
    // Names of the elements opened but not yet closed, innermost last.
    std::vector<std::string> open;

    bool startsWith (const char* token) const
    {
        const auto n = std::strlen (token);
        return (size_t) (end - s) >= n && std::memcmp (s, token, n) == 0;
    }

    bool skipPast (const char* token)
    {
        const auto n = std::strlen (token);
        // The remaining length is compared before each memcmp, so the search stops short of end.
        // Without a match s stays where it was.
        for (const char* p = s; (size_t) (end - p) >= n; ++p)
            if (std::memcmp (p, token, n) == 0)
            {
                s = p + n;
                return true;
            }
        return false;
    }

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isNameStart (char c)
    {
        // Bytes from 80 hex up pass as name characters without being decoded; isSafeToParse has
        // already checked them as UTF-8.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
               (unsigned char) c >= 0x80;
    }
    static bool isNameChar (char c)
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    void skipSpace()
    {
        while (s < end && isSpace (*s))
            ++s;
    }

    // Whitespace and comments between top-level items.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (!startsWith ("<!--"))
                return true;
            s += 4;
            if (!skipPast ("-->"))
                return false;
        }
    }

    bool name (std::string* out)
    {
        if (s == end || !isNameStart (*s))
            return false;
        const char* start = s;
        while (s < end && isNameChar (*s))
            ++s;
        if (out != nullptr)
            out->assign (start, s);
        return true;
    }

    // Expects s on the '&'. Accepts a named, decimal or hexadecimal reference, such as &amp;,
    // &#65; or &#x41;, and leaves s after the semicolon. Names are not looked up.
    bool reference()
    {
        ++s; // '&'
        if (s < end && *s == '#')
        {
            ++s;
            const bool hex = s < end && (*s == 'x' || *s == 'X');
            if (hex)
                ++s;
            const char* digits = s;
            while (s < end &&
                   (std::isdigit ((unsigned char) *s) || (hex && std::isxdigit ((unsigned char) *s))))
                ++s;
            // Between one and eight digits are required; the value itself is not computed.
            if (s == digits || s - digits > 8)
                return false;
        }
        else if (!name (nullptr))
            return false;
        if (s == end || *s != ';')
            return false;
        ++s;
        return true;
    }

    // Reads from just after the tag name through the closing '>' or "/>", and reports through
    // selfClosing which of the two it met.
    bool attributes (bool& selfClosing)
    {
        std::vector<std::string> seen;
        for (;;)
        {
            const char* before = s;
            skipSpace();
            if (startsWith ("/>"))
            {
                s += 2;
                selfClosing = true;
                return true;
            }
            if (s < end && *s == '>')
            {
                ++s;
                selfClosing = false;
                return true;
            }
            std::string attribute;
            // An unchanged s means no whitespace came first, so a="1"b="2" is refused. The tag
            // endings are tested earlier because they need no space before them.
            if (s == before || !name (&attribute))
                return false;
            // XML forbids repeating an attribute within one tag.
            if (std::find (seen.begin(), seen.end(), attribute) != seen.end())
                return false;
            seen.push_back (attribute);
            skipSpace();
            if (s == end || *s != '=')
                return false;
            ++s;
            skipSpace();
            if (s == end || (*s != '"' && *s != '\''))
                return false;
            const char quote = *s++;
            // The value runs to the same kind of quote that opened it, so the other kind may
            // appear inside.
            while (s < end && *s != quote)
            {
                if (*s == '<')
                    return false;
                if (*s == '&')
                {
                    if (!reference())
                        return false;
                }
                else
                    ++s;
            }
            if (s == end)
                return false;
            ++s;
        }
    }

    // The root element and everything in it, iteratively so that nesting costs no stack.
    bool element()
    {
        if (s == end || *s != '<')
            return false;

        // The first pass must open the root, since the branches for end tags, comments and CDATA
        // refuse an empty stack. The loop ends when the root closes, or at once if the root closes
        // itself. Running out of text with elements still open falls through to the last branch
        // and fails.
        do
        {
            if (startsWith ("</"))
            {
                s += 2;
                std::string closing;
                // An end tag must match the innermost open element, so <a><b></a> fails at "</a>".
                if (open.empty() || !name (&closing) || closing != open.back())
                    return false;
                skipSpace();
                if (s == end || *s != '>')
                    return false;
                ++s;
                open.pop_back();
            }
            else if (startsWith ("<!--"))
            {
                s += 4;
                if (open.empty() || !skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                s += 9;
                if (open.empty() || !skipPast ("]]>"))
                    return false;
            }
            else if (s < end && *s == '<')
            {
                ++s;
                std::string tag;
                bool selfClosing = false;
                if (!name (&tag) || !attributes (selfClosing))
                    return false;
                if (!selfClosing)
                {
                    // With a limit of 32, a 33rd element open at once is refused. Self-closing
                    // tags are not pushed and do not count.
                    if ((int) open.size() >= maxDepth)
                        return false;
                    open.push_back (std::move (tag));
                }
            }
            else if (s < end && *s == '&')
            {
                if (!reference())
                    return false;
            }
            else if (s < end && *s != '>')
                ++s; // character data
            else
                return false;
        } while (!open.empty());

        return true;
    }
};
} // namespace

bool isPlainXml (const char* text, int numBytes, int maxDepth)
{
    // An empty text has no root element, so it is refused before a checker is made.
    return numBytes > 0 && PlainXmlChecker (text, numBytes, maxDepth).check();
}

bool isSafeToParse (const void* block, int sizeInBytes)
{
    constexpr std::uint32_t magic = 0x21324356;
    if (block == nullptr || sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const unsigned char*> (block);
    // Assembles the value byte by byte, so neither the block's alignment nor the machine's byte
    // order matters.
    const auto readLE = [] (const unsigned char* p)
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) |
               ((std::uint32_t) p[3] << 24);
    };

    if (readLE (bytes) != magic)
        return true;

    const auto storedLength = (std::int32_t) readLE (bytes + 4);
    if (storedLength <= 0)
        return true;

    // The stored length is not relied on beyond the bytes present: a 100-byte block claiming 500
    // is checked for 92, one claiming 40 for 40.
    const int textBytes = std::min (sizeInBytes - 8, (int) storedLength);
    return isStrictUtf8 (bytes + 8, textBytes) &&
           isPlainXml (reinterpret_cast<const char*> (bytes + 8), textBytes);
}
} // namespace StateText
