// The recording window system: injected messages enter the queue when messages are taken.
// Windows are records only; boxes are kept for the test to read.
#include "platform/null/NullWindow.h"

bool NullWindow::CreateNative(WindowRecord&)
{
    return canCreate;
}

void NullWindow::PumpEvents()
{
    std::vector<WindowMessage> pending;
    pending.swap(injected);
    for (const WindowMessage& message : pending) {
        if (message.message == WM_QUIT && message.window == nullptr)
            PostQuitMessage(static_cast<int>(message.wParam));
        else if (message.message == WM_CLOSE)
            RequestClose(message.window);
        else
            PostMessage(message.window, message.message, message.wParam, message.lParam);
    }
}

void NullWindow::ShowBox(WindowHandle owner, const char* text, const char* caption, MessageBoxIcon icon)
{
    boxes.push_back({owner, caption, text, icon});
}

std::unique_ptr<WindowSystem> CreateNullWindowSystem()
{
    return std::make_unique<NullWindow>();
}
