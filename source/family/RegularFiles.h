#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace family
{

/** Why the path cannot be read as a regular file before anything opens it ("there is no such
    file", "it is a folder, not a regular file", ...), or an empty string when it can. */
juce::String whyNotARegularFile (const juce::File& file);

/** Opens a file for reading only if it is a regular file on disk, after following links: a pipe
    would block the reader forever and a device may never end. The check is made on the opened
    file, so the file checked is the file read. Null when it is anything else or cannot be opened;
    the stream's total length is the file's size when opened. */
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

} // namespace family
