#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

namespace family
{

/** How deeply elements may nest in XML that comes from outside: the framework's parser recurses
    once per level, so a deep document would run a host thread out of stack. Our own documents
    are two or three levels deep. */
constexpr int maxXmlDepth = 8;

/** Why the text is not a plain XML document, or an empty string when it is. Plain means: valid
    UTF-8, no document type or entity declarations (the framework expands entities, so a few
    kilobytes of them can keep it busy for minutes), no processing instruction but the declaration
    at the start (one inside an element can send the framework's parser round the same spot
    forever), every tag closed, and elements nested at most `maxDepth` deep. Looks at the bytes
    only; parses nothing. */
juce::String plainXmlProblem (std::string_view utf8, int maxDepth = maxXmlDepth);

/** The element the text holds, or nullptr when it is not plain (see above) or does not parse;
    then `why`, when given, says which. */
std::unique_ptr<juce::XmlElement> parsePlainXml (std::string_view utf8, juce::String* why = nullptr, int maxDepth = maxXmlDepth);

} // namespace family
