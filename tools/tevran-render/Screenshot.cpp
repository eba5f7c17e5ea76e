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

    /** The plug-in's own window: the innermost window shown inside the host's (JUCE's host
        embeds it in a window of its own). */
    ::Window innermostShownWindow (Display* display, ::Window window)
    {
        for (;;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return window;

            ::Window shown = 0;
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes;
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                    && attributes.c_class == InputOutput)
                    shown = children[i];
            }
            if (children != nullptr)
                XFree (children);

            if (shown == 0)
                return window;
            window = shown;
        }
    }

    /** Reads the pixels of the plug-in's own window back from the X server: it draws into a window
        of its own inside the host's, so only the server holds the picture. */
    juce::Image grabPluginWindow (void* hostWindowHandle, juce::String& error)
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
        {
            error = "cannot open the X display";
            return {};
        }

        const auto window = innermostShownWindow (display, (::Window) (juce::pointer_sized_uint) hostWindowHandle);
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, window, &attributes) == 0)
        {
            error = "the plug-in's window vanished before it could be read";
            XCloseDisplay (display);
            return {};
        }

        const int width = attributes.width, height = attributes.height;

        // The server gives the pixels of a window only where it lies on the screen.
        const int screenWidth = WidthOfScreen (attributes.screen), screenHeight = HeightOfScreen (attributes.screen);
        XImage* pixels = width <= screenWidth && height <= screenHeight
                             ? XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap)
                             : nullptr;

        juce::Image image;
        if (width > screenWidth || height > screenHeight)
        {
            error = "the plug-in's window (" + juce::String (width) + " x " + juce::String (height) + ") does not fit on the display's screen ("
                    + juce::String (screenWidth) + " x " + juce::String (screenHeight) + ")";
        }
        else if (pixels == nullptr)
        {
            error = "the window's pixels could not be read";
        }
        else
        {
            auto channel = [] (unsigned long pixel, unsigned long mask)
            { return mask == 0 ? (juce::uint8) 0 : (juce::uint8) ((pixel & mask) >> __builtin_ctzl (mask)); };

            image = juce::Image (juce::Image::RGB, width, height, false);
            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    const auto pixel = XGetPixel (pixels, x, y);
                    image.setPixelAt (
                        x, y,
                        juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask), channel (pixel, pixels->blue_mask)));
                }
            }
            XDestroyImage (pixels);
        }

        XCloseDisplay (display);
        return image;
    }
} // namespace

void prepareDisplayForScreenshots() { XInitThreads(); }

juce::Image screenshotOfEditor (juce::AudioPluginInstance& plugin, float scale, juce::String& error)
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

    // The host's content scale: JUCE's host hands it to the view through VST3's content-scale
    // interface, and the plug-in resizes its window and asks the host for room.
    if (! juce::approximatelyEqual (scale, 1.0f))
    {
        editor->setScaleFactor (scale);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    }

    juce::Image image;
    if (auto* peer = editor->getPeer())
        image = grabPluginWindow (peer->getNativeHandle(), error);
    else
        error = "the window never appeared on the display";

    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    return image;
}

} // namespace vorn::render
