#pragma once

// Checks on the text inside a saved state block before the framework's XML reader sees it.
// That reader is not safe on arbitrary bytes: malformed UTF-8 makes it read past the end of its
// buffer, and some malformed markup (a processing instruction inside an element, for one) makes
// it loop for ever. A state block comes from the host and may be damaged, so the text is only
// handed on when it is well-formed XML of the plain kind the plug-in itself writes.
namespace StateText
{
// Strict UTF-8 (RFC 3629) up to the first zero byte or numBytes.
bool isStrictUtf8 (const unsigned char* text, int numBytes);

// Well-formed XML document: an optional declaration, comments, one root element with nested
// elements, attributes, text, entity and character references and CDATA sections; no DTD and no
// other processing instructions. Nesting deeper than maxDepth is refused. Stops at a zero byte.
bool isPlainXml (const char* text, int numBytes, int maxDepth = 32);

// Whether a state block may be handed to the framework's reader. Blocks that reader refuses
// anyway (too short, wrong magic number, stored length of zero or less) pass, so that refusing
// them stays the reader's job.
bool isSafeToParse (const void* block, int sizeInBytes);
} // namespace StateText
