// Another program's window drawn in on Windows: a child window of the program's own that covers
// the whole client area of the window handed over (the Screen Saver settings' small preview,
// for one), made on the thread that serves the SDL window so that its messages are pumped
// there. The window handed over is only looked at: its size, and whether it is still there.
// When it goes, the system takes the child with it.
#include "platform/window/windows_host_window.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace fogloom::platform {
namespace {

constexpr wchar_t ClassName[] = L"FogloomHostedPicture";

std::string idText(std::uint32_t id) {
    char text[32];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(id));
    return text;
}

class WindowsHostWindow final : public HostWindow {
public:
    WindowsHostWindow(HWND parent, int width, int height) : parent_(parent), width_(width), height_(height) {}

    ~WindowsHostWindow() override {
        // The window handed over stays as it is; only the program's child in it goes.
        if (child_ != nullptr && IsWindow(child_)) DestroyWindow(child_);
        if (wakeEvent_ != nullptr) CloseHandle(wakeEvent_);
    }

    WindowsHostWindow(const WindowsHostWindow&) = delete;
    WindowsHostWindow& operator=(const WindowsHostWindow&) = delete;

    bool open(std::string& error) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW kind{};
        kind.cbSize = sizeof kind;
        kind.lpfnWndProc = &WindowsHostWindow::procedure;
        kind.hInstance = instance;
        kind.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        kind.lpszClassName = ClassName;
        // Registered once a process; a second host window finds the class there already.
        if (RegisterClassExW(&kind) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            error = "cannot make a window to draw in";
            return false;
        }
        child_ = CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width_, height_,
                                 parent_, nullptr, instance, this);
        if (child_ == nullptr) {
            error = "cannot make a window to draw in the window " +
                    idText(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent_)));
            return false;
        }
        return true;
    }

    News look() override {
        News news;
        // The child's messages (its paints above all), on the thread that made it.
        MSG message;
        while (child_ != nullptr && PeekMessageW(&message, child_, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!IsWindow(parent_) || child_ == nullptr || !IsWindow(child_)) {
            news.gone = true;
            return news;
        }
        // Hidden with the window handed over (or one of its owners): nothing is drawn.
        shown_ = IsWindowVisible(child_) != FALSE;
        if (exposed_) {
            news.exposed = true;
            exposed_ = false;
        }
        RECT client{};
        if (GetClientRect(parent_, &client)) {
            const int width = std::max<int>(client.right - client.left, 1);
            const int height = std::max<int>(client.bottom - client.top, 1);
            if (width != width_ || height != height_) {
                width_ = width;
                height_ = height;
                MoveWindow(child_, 0, 0, width_, height_, FALSE);
                // What the old size needed goes back at once; place() takes what the new one needs.
                part_.clear();
                part_.shrink_to_fit();
                news.resized = true;
            }
        }
        return news;
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    bool shown() const override { return shown_; }

    // Sleeps until a message comes for the thread (the child's paints, its end with the window
    // handed over), wake() is called, or the time is up; the size of the window handed over is
    // no message of the program's, and is looked at every LookMs all the same.
    bool waitForNews(int timeoutMs) override {
        if (wakeEvent_ == nullptr) return HostWindow::waitForNews(timeoutMs);
        const int ms = timeoutMs < 0 ? LookMs : std::min(timeoutMs, LookMs);
        MsgWaitForMultipleObjectsEx(1, &wakeEvent_, static_cast<DWORD>(ms), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return true;
    }

    void wake() override {
        if (wakeEvent_ == nullptr) return HostWindow::wake();
        SetEvent(wakeEvent_);
    }

    void place(int left, int top, int width, int height) override {
        left_ = left;
        top_ = top;
        partWidth_ = std::max(width, 1);
        partHeight_ = std::max(height, 1);
        part_.assign(static_cast<std::size_t>(partWidth_) * partHeight_, 0);
    }

    std::uint32_t* pixels() override { return part_.data(); }
    int pitch() const override { return partWidth_; }

    void show(int x, int y, int width, int height) override {
        if (width <= 0 || height <= 0 || part_.empty()) return;
        const HDC dc = GetDC(child_);
        if (dc == nullptr) return;
        // The rows of the rectangle as a picture of their own, top row first: XRGB8888 is a
        // 32-bit DIB's own layout.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = partWidth_;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const std::uint32_t* rows = part_.data() + static_cast<std::size_t>(y) * partWidth_;
        StretchDIBits(dc, left_ + x, top_ + y, width, height, x, 0, width, height, rows, &info, DIB_RGB_COLORS,
                      SRCCOPY);
        ReleaseDC(child_, dc);
    }

    void showAll() override {
        const HDC dc = GetDC(child_);
        if (dc == nullptr) return;
        // The black around the screen, drawn by the system from no pixels of ours.
        const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const int right = left_ + partWidth_, bottom = top_ + partHeight_;
        const RECT around[] = {{0, 0, width_, top_},
                               {0, bottom, width_, height_},
                               {0, top_, left_, bottom},
                               {right, top_, width_, bottom}};
        for (const RECT& band : around)
            if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, black);
        ReleaseDC(child_, dc);
        show(0, 0, partWidth_, partHeight_);
    }

    void flush() override { GdiFlush(); }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<WindowsHostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
            case WM_ERASEBKGND: return 1;  // the whole window is drawn at the next refresh
            case WM_PAINT: {
                PAINTSTRUCT paint;
                BeginPaint(window, &paint);
                EndPaint(window, &paint);
                if (self != nullptr) self->exposed_ = true;
                return 0;
            }
            case WM_DESTROY:
                if (self != nullptr && self->child_ == window) self->child_ = nullptr;
                return 0;
            default: return DefWindowProcW(window, message, w, l);
        }
    }

    HWND parent_;
    HWND child_ = nullptr;
    bool shown_ = true;
    // Set by wake(), taken by the wait that it ends (or the next one).
    HANDLE wakeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    int width_, height_;
    bool exposed_ = true;
    // The screen's part of the window.
    int left_ = 0, top_ = 0, partWidth_ = 0, partHeight_ = 0;
    std::vector<std::uint32_t> part_;
};

}  // namespace

std::unique_ptr<HostWindow> windowsHostWindow(std::optional<std::uint32_t> id, std::string& error) {
    if (!id) {
        error = "drawing on the root window is not available here";
        return nullptr;
    }
    // Window handles are 32-bit values on 64-bit Windows as well, which is what lets a 32-bit
    // program hand one to a 64-bit one on its command line.
    const auto parent = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*id));
    if (*id == 0 || !IsWindow(parent)) {
        error = "there is no window " + idText(*id);
        return nullptr;
    }
    RECT client{};
    GetClientRect(parent, &client);
    auto host = std::make_unique<WindowsHostWindow>(parent, std::max<int>(client.right - client.left, 1),
                                                    std::max<int>(client.bottom - client.top, 1));
    if (!host->open(error)) return nullptr;
    return host;
}

}  // namespace fogloom::platform
