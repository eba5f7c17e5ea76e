// The editor in a window of the host's own, as a Windows host gives it one (an HWND). On Linux the
// editor is tested in-process (vorn_tests) and through JUCE's hosting (vorn_host_tests).

#if defined(_WIN32)

#include "module/ModuleTestSupport.h"

#include "pluginterfaces/gui/iplugview.h"

#include <windows.h>

using namespace Steinberg;
using vorn::moduletest::paths;

namespace
{
/** Dispatches the window messages of this thread for a while, as a host's message loop does. */
void pumpMessages (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;
    MSG message;
    while (GetTickCount() < end)
    {
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (10);
    }
}
} // namespace

TEST (ModuleEditor, OpensInAHostWindowAtItsSizeAndClosesAgain)
{
    vorn::modulehost::Module module (paths().module);
    vorn::modulehost::Instance instance (module);
    ASSERT_TRUE (instance.isValid()) << module.error();

    auto* view = instance.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr) << "createView gives the editor";

    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);
    EXPECT_NE (view->canResize(), kResultTrue) << "the editor is not resizable";

    ViewRect size {};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), 740);
    EXPECT_EQ (size.getHeight(), 330);

    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"VornTestHostWindow";
    RegisterClassW (&windowClass);
    HWND parent = CreateWindowExW (0, windowClass.lpszClassName, L"VORN Tevran Stereo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 400, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE (parent, nullptr) << "the host's window";

    EXPECT_EQ (view->attached (parent, kPlatformTypeHWND), kResultOk);
    pumpMessages (500);

    HWND editor = GetWindow (parent, GW_CHILD);
    EXPECT_NE (editor, nullptr) << "the editor put its window into the host's";
    if (editor != nullptr)
    {
        RECT client {};
        GetClientRect (editor, &client);
        EXPECT_EQ (client.right - client.left, 740L);
        EXPECT_EQ (client.bottom - client.top, 330L);
        EXPECT_NE (IsWindowVisible (editor), 0);
    }

    EXPECT_EQ (view->removed(), kResultOk);
    pumpMessages (100);
    view->release();
    DestroyWindow (parent);
    pumpMessages (100);
}

#endif
