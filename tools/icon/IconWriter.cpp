// vorn_icon_writer: the Windows bundle's Plugin.ico, which Explorer shows for the bundle folder
// (with the desktop.ini beside it). The picture is the panel's own art, drawn by the editor's
// look: a Gain knob at its factory setting on the cream plate of the panel, ringed in the panel's
// ink. Each size is drawn afresh rather than scaled from one picture, so that the small ones stay
// sharp.
//
//   vorn_icon_writer OUTPUT.ico
//
// The icon file holds the usual sizes of a Windows icon: 16 to 64 pixels as 32-bit bitmaps with
// alpha (which every Windows reads), 256 as a PNG (as Windows Vista and later take the large one).

#include "editor/RackLook.h"
#include "parameters/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
constexpr int iconSizes[] = { 16, 24, 32, 48, 64, 256 };

/** The knob's box as the editor lays it out, and the plate around it. */
constexpr float knobBox = 137.0f;
constexpr float plateSize = 150.0f;

juce::Image drawIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) size / plateSize));

    const juce::Rectangle<float> plate { 2.0f, 2.0f, plateSize - 4.0f, plateSize - 4.0f };
    g.setColour (vorn::creamColour);
    g.fillRoundedRectangle (plate, 22.0f);
    g.setColour (vorn::inkColour);
    g.drawRoundedRectangle (plate, 22.0f, 4.0f);

    const auto& gain = vorn::parameterInfo (vorn::Parameter::gain);
    juce::Slider knob;
    const auto rotary = knob.getRotaryParameters();
    vorn::RackLook look;
    const int offset = (int) ((plateSize - knobBox) / 2.0f);
    look.drawRotarySlider (g, offset, offset + 2, (int) knobBox, (int) knobBox, gain.normalisableRange().convertTo0to1 (gain.defaultValue),
                           rotary.startAngleRadians, rotary.endAngleRadians, knob);
    return image;
}

void writeLittleEndian (juce::MemoryOutputStream& out, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((value >> (8 * i)) & 0xFF));
}

/** An icon image as a bitmap: the header, the pixels bottom-up in BGRA, and the mask of the
    transparent pixels that old readers take instead of the alpha. */
juce::MemoryBlock bitmapOf (const juce::Image& image)
{
    const int size = image.getWidth();
    juce::MemoryOutputStream out;
    writeLittleEndian (out, 40, 4);                       // the header's size
    writeLittleEndian (out, (juce::uint32) size, 4);      // width
    writeLittleEndian (out, (juce::uint32) size * 2, 4);  // height: the colours and the mask
    writeLittleEndian (out, 1, 2);                        // planes
    writeLittleEndian (out, 32, 2);                       // bits per pixel
    for (int i = 0; i < 6; ++i)
        writeLittleEndian (out, 0, 4); // no compression, and sizes and palettes left to the reader

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = size - 1; y >= 0; --y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            out.writeByte ((char) colour.getBlue());
            out.writeByte ((char) colour.getGreen());
            out.writeByte ((char) colour.getRed());
            out.writeByte ((char) colour.getAlpha());
        }
    }
    const int maskRowBytes = ((size + 31) / 32) * 4;
    for (int y = size - 1; y >= 0; --y)
    {
        juce::HeapBlock<juce::uint8> row ((size_t) maskRowBytes, true);
        for (int x = 0; x < size; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() == 0)
                row[x / 8] |= (juce::uint8) (0x80 >> (x % 8));
        out.write (row.get(), (size_t) maskRowBytes);
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vorn_icon_writer OUTPUT.ico\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    std::vector<juce::MemoryBlock> images;
    for (const int size : iconSizes)
    {
        const auto picture = drawIcon (size);
        images.push_back (size >= 256 ? pngOf (picture) : bitmapOf (picture));
    }

    // The icon directory: its header, an entry for each image, then the images.
    juce::MemoryOutputStream icon;
    const int count = (int) images.size();
    writeLittleEndian (icon, 0, 2);
    writeLittleEndian (icon, 1, 2); // an icon, not a cursor
    writeLittleEndian (icon, (juce::uint32) count, 2);
    juce::uint32 offset = 6 + 16 * (juce::uint32) count;
    for (int i = 0; i < count; ++i)
    {
        const int size = iconSizes[i];
        icon.writeByte ((char) (size >= 256 ? 0 : size)); // 0 stands for 256
        icon.writeByte ((char) (size >= 256 ? 0 : size));
        icon.writeByte (0); // no palette
        icon.writeByte (0);
        writeLittleEndian (icon, 1, 2);  // planes
        writeLittleEndian (icon, 32, 2); // bits per pixel
        writeLittleEndian (icon, (juce::uint32) images[(size_t) i].getSize(), 4);
        writeLittleEndian (icon, offset, 4);
        offset += (juce::uint32) images[(size_t) i].getSize();
    }
    for (const auto& image : images)
        icon.write (image.getData(), image.getSize());

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (! output.replaceWithData (icon.getData(), icon.getDataSize()))
    {
        std::fprintf (stderr, "vorn_icon_writer: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
