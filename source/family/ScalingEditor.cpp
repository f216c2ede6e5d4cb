#include "family/ScalingEditor.h"

namespace family
{

juce::PropertiesFile::Options ScalingEditor::settingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Plugins";
    o.filenameSuffix = ".settings";
    o.folderName = "Tesmoor";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

std::unique_ptr<SharedSettings> ScalingEditor::sharedOptions() const
{
    return std::make_unique<SharedSettings> (settingsFile == juce::File() ? settingsOptions().getDefaultFile() : settingsFile);
}

ScalingEditor::ScalingEditor (juce::AudioProcessor& owner, juce::Component* ownedContent, juce::File settings)
    : juce::AudioProcessorEditor (owner), settingsFile (std::move (settings)), content (ownedContent)
{
    addAndMakeVisible (holder);
    holder.addAndMakeVisible (*content);

    naturalWidth = juce::jmax (1, content->getWidth());
    naturalHeight = contentHeight = juce::jmax (1, content->getHeight());
    holder.setBounds (holder.getX(), holder.getY(), naturalWidth, naturalHeight);
    content->setBounds (0, 0, naturalWidth, contentHeight);

    setResizable (true, true);
    applyLimits();
    // With content that covers itself, so does the window (beyond the rounded edge it fills): the
    // frames around it need not paint underneath it on every repaint.
    setOpaque (content->isOpaque());

    const double scale = scaleThatFits (scaleFromSettings (sharedOptions()->getValue ("scale")), naturalWidth, naturalHeight,
                                        usableScreenArea());
    setBounds (getX(), getY(), juce::roundToInt (naturalWidth * scale), juce::roundToInt (naturalHeight * scale));
}

ScalingEditor::~ScalingEditor()
{
    if (auto settings = sharedOptions())
    {
        settings->setValue ("scale", (double) getWidth() / naturalWidth);
        settings->saveIfNeeded();
    }
    holder.removeAllChildren();
    content.reset();
}

double ScalingEditor::scaleFromSettings (const juce::String& stored)
{
    // The file is shared with other plug-ins: what is not plainly a number ("nan", "inf", words)
    // would open a window of no size, so it means the design size.
    const auto text = stored.trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.+-eE"))
        return 1.0;
    const double scale = text.getDoubleValue();
    return std::isfinite (scale) ? juce::jlimit (minScale, maxScale, scale) : 1.0;
}

double ScalingEditor::scaleThatFits (double scale, int width, int height, juce::Rectangle<int> usable)
{
    // Room for the host's or the app's title bar and frame around the window.
    const auto room = usable.withTrimmedTop (framesHeight).reduced (framesWidth / 2, 0);
    if (room.getWidth() < width * minScale || room.getHeight() < height * minScale)
        return scale;   // no display known, or one too small for any scale: the limits decide
    return juce::jlimit (minScale, scale, std::min ((double) room.getWidth() / width, (double) room.getHeight() / height));
}

juce::Rectangle<int> ScalingEditor::usableScreenArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {};
}

void ScalingEditor::applyLimits()
{
    getConstrainer()->setFixedAspectRatio (naturalHeight > 0 && naturalWidth > 0 ? (double) naturalWidth / naturalHeight : 0.0);
    setResizeLimits (naturalWidth * 7 / 10, naturalHeight * 7 / 10, naturalWidth * 5 / 2, naturalHeight * 5 / 2);
}

void ScalingEditor::resized()
{
    const float f = (float) getWidth() / (float) naturalWidth;
    holder.setTransform (juce::AffineTransform::scale (f, f));
    holder.setBounds (0, 0, naturalWidth, naturalHeight);
}

void ScalingEditor::paint (juce::Graphics& g)
{
    // The content is scaled by the width, so it may stop short of the bottom.
    const float coveredHeight = (float) naturalHeight * (float) getWidth() / (float) naturalWidth;
    const int firstRow = (int) std::floor (coveredHeight);
    if (firstRow < getHeight())
    {
        g.setColour (juce::Colours::black);
        g.fillRect (0, firstRow, getWidth(), getHeight() - firstRow);
    }
}

void ScalingEditor::setContentSize (int width, int height)
{
    const double scale = getScale();
    contentHeight = height;
    naturalWidth = juce::jmax (1, width);
    naturalHeight = juce::jmax (1, height);
    holder.setBounds (holder.getX(), holder.getY(), naturalWidth, naturalHeight);
    content->setBounds (0, 0, naturalWidth, contentHeight);
    applyLimits();
    setBounds (getX(), getY(), juce::roundToInt (naturalWidth * scale), juce::roundToInt (naturalHeight * scale));
}

} // namespace family
