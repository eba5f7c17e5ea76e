// JUCE's JPEG loader includes <jpeglib.h> inside its own namespace and then refers to that
// namespace's `boolean`. Built for Windows, libjpeg declares `boolean` (unsigned char) only when
// <windows.h> has not done so already, and by then it has: without this line the namespace would
// hold none. The type is the one the library was compiled with.
#pragma GCC system_header

typedef unsigned char boolean;

#include_next <jpeglib.h>
