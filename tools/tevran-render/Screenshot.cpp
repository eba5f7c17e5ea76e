#include "Screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vorn::render
{
namespace
{
    /** Window managers announce properties that a bare X server (Xvfb) lacks; JUCE asks for them
        and a console program has nobody to ignore the harmless errors that follow, so Xlib's
        default handler would end the program. */
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

    /** Reads a window's pixels back from the X server. The plug-in draws into a window of its
        own inside the host's, so only the server holds the composed picture. */
    juce::Image grabWindow (void* nativeHandle, int width, int height, juce::String& error)
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
        {
            error = "cannot open the X display";
            return {};
        }

        const auto window = (::Window) (juce::pointer_sized_uint) nativeHandle;
        XImage* pixels = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

        juce::Image image;
        if (pixels == nullptr)
        {
            error = "the window's pixels could not be read";
        }
        else
        {
            auto channel = [] (unsigned long pixel, unsigned long mask)
            {
                return mask == 0 ? (juce::uint8) 0 : (juce::uint8) ((pixel & mask) >> __builtin_ctzl (mask));
            };

            image = juce::Image (juce::Image::RGB, width, height, false);
            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    const auto pixel = XGetPixel (pixels, x, y);
                    image.setPixelAt (x, y, juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask),
                                                          channel (pixel, pixels->blue_mask)));
                }
            }
            XDestroyImage (pixels);
        }

        XCloseDisplay (display);
        return image;
    }
} // namespace

void prepareDisplayForScreenshots()
{
    XInitThreads();
}

juce::Image screenshotOfEditor (juce::AudioPluginInstance& plugin, juce::String& error)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        error = "a screenshot needs a display (run under xvfb-run)";
        return {};
    }

    XSetErrorHandler (ignoreXErrors);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
    {
        error = "the plug-in opened no window";
        return {};
    }

    editor->setOpaque (true);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Let the plug-in attach its view and paint it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);

    juce::Image image;
    if (auto* peer = editor->getPeer())
        image = grabWindow (peer->getNativeHandle(), editor->getWidth(), editor->getHeight(), error);
    else
        error = "the window never appeared on the display";

    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    return image;
}

} // namespace vorn::render
