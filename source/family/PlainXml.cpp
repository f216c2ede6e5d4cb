/*
 * Screens XML text before the framework's parser sees it. The check moves one position forward
 * through the text, from each '<' past the whole construct it opens, and returns the first problem
 * found as words. Parsing runs this check first and calls the parser only when it finds nothing.
 */
#include "family/PlainXml.h"

namespace family
{
namespace
{
bool startsWith (std::string_view text, size_t at, std::string_view prefix)
{
    // Text that ends before the prefix does compares unequal; an `at` beyond the text's size would
    // throw.
    return text.compare (at, prefix.size(), prefix) == 0;
}

/** The position of the '>' closing the tag that opens at `from`, outside quoted attribute values,
    or npos (also when another tag opens first). */
size_t endOfTag (std::string_view text, size_t from)
{
    // Holds the quote character that opened the current value, so only the same one ends it: in
    // b="it's > 1" the apostrophe and the '>' are both skipped.
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i;
        else if (c == '<')
            return std::string_view::npos;   // a tag inside a tag: not XML
    }
    return std::string_view::npos;
}
} // namespace

juce::String plainXmlProblem (std::string_view text, int maxDepth)
{
    // The validator takes an int length, so the size is clamped for this call and the second test
    // refuses longer text. The int cast before parsing relies on that.
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) std::min<size_t> (text.size(), (size_t) std::numeric_limits<int>::max()))
        || text.size() > (size_t) std::numeric_limits<int>::max())
        return "it is not valid UTF-8 text";

    size_t at = text.find_first_not_of (" \t\r\n");
    if (at != std::string_view::npos && startsWith (text, at, "<?xml"))
    {
        const auto end = text.find ("?>", at + 5);
        if (end == std::string_view::npos)
            return "its declaration is not closed";
        at = end + 2;
    }

    // Anywhere past the declaration, even where a broken tag hides it from the walk below.
    if (at != std::string_view::npos && text.find ("<?", at) != std::string_view::npos)
        return "it holds a processing instruction";

    int depth = 0;
    while (at != std::string_view::npos && (at = text.find ('<', at)) != std::string_view::npos)
    {
        if (startsWith (text, at, "<!--") || startsWith (text, at, "<![CDATA["))
        {
            const bool comment = text[at + 2] == '-';
            // Searching from at + 4 keeps the dashes that open a comment from counting as its end.
            const auto end = text.find (comment ? "-->" : "]]>", at + 4);
            if (end == std::string_view::npos)
                return comment ? "a comment is not closed" : "a character data section is not closed";
            at = end + 3;
            continue;
        }
        if (startsWith (text, at, "<!"))
            return "it declares a document type or entities";
        if (startsWith (text, at, "<?"))
            return "it holds a processing instruction";

        const auto end = endOfTag (text, at + 1);
        if (end == std::string_view::npos)
            return "a tag is not closed";
        // With maxDepth 8, a ninth open element raises depth to 9 and is refused. A self-closing
        // tag leaves depth alone, and matching the names of closing tags is left to the parser.
        if (text[at + 1] == '/')
            --depth;
        else if (text[end - 1] != '/' && ++depth > maxDepth)
            return "its elements are nested more than " + juce::String (maxDepth) + " deep";
        at = end + 1;
    }
    return {};
}

std::unique_ptr<juce::XmlElement> parsePlainXml (std::string_view utf8, juce::String* why, int maxDepth)
{
    auto problem = plainXmlProblem (utf8, maxDepth);
    std::unique_ptr<juce::XmlElement> xml;
    if (problem.isEmpty() && (xml = juce::parseXML (juce::String::fromUTF8 (utf8.data(), (int) utf8.size()))) == nullptr)
        problem = "its text is not well-formed XML";
    if (why != nullptr)
        *why = problem;
    return xml;
}

} // namespace family
