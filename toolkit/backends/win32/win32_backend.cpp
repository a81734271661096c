// The Win32 backend: real windows on Windows. It owns a hidden application
// window (caption the program's title, owner of the error box, target of the
// timer that keeps the toolkit's timers going inside a modal box) and the
// windows behind the toolkit's ids. The main window is a WS_POPUP with a
// task-bar button of its own that goes away while it is hidden. Every window
// keeps a copy of what it was last shown, so WM_PAINT is answered from here,
// also while a modal loop of the system runs. Dirty rectangles reach the
// screen as device-independent bitmaps of just that rectangle. Window
// messages become BackendEvents calls through one table. The program is
// per-monitor DPI aware (its manifest says so): all windows share one scale,
// the DPI of the monitor the program opened on, and moving one to a monitor
// of another DPI rescales them all to that one's.
#include "toolkit/backend.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <windows.h>
#include <windowsx.h>

#include "toolkit/backends/win32/dpi.h"
#include "toolkit/backends/win32/monitors.h"
#include "toolkit/backends/win32/msaa_bridge.h"
#include "toolkit/backends/win32/sole_instance.h"
#include "toolkit/graphics/scale.h"
#include "platform/win32/wide_text.h"

// The toolkit's method shares its name with the system's macro.
#undef CreateWindow

namespace toolkit {
namespace {

constexpr wchar_t kWindowClass[] = L"VespraWindow";
constexpr wchar_t kApplicationClass[] = L"VespraApplication";
// The icon's id in resources/vespra.rc.
constexpr int kIconResource = 1;
constexpr UINT_PTR kModalTimer = 1;
// Messages dispatched in one round before timers and the deadline are looked at.
constexpr int kMessagesPerRound = 64;

// What the keys and buttons held say, as the toolkit spells it.
ShiftState ShiftOf(WPARAM keys) {
    ShiftState shift = 0;
    if (keys & MK_SHIFT) shift |= ssShift;
    if (keys & MK_CONTROL) shift |= ssCtrl;
    if (keys & MK_LBUTTON) shift |= ssLeft;
    if (keys & MK_RBUTTON) shift |= ssRight;
    if (keys & MK_MBUTTON) shift |= ssMiddle;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    return shift;
}

Point PositionOf(LPARAM position) { return {GET_X_LPARAM(position), GET_Y_LPARAM(position)}; }

// The keypad's digits come as VK_NUMPAD0 to 9 only while Num Lock is on.
Key KeyOf(WPARAM virtualKey) {
    if (virtualKey >= '0' && virtualKey <= '9')
        return static_cast<Key>(static_cast<int>(Key::Digit0) + static_cast<int>(virtualKey - '0'));
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + static_cast<int>(virtualKey - VK_NUMPAD0));
    switch (virtualKey) {
    case VK_RETURN: return Key::Enter;
    case VK_ESCAPE: return Key::Escape;
    case VK_SPACE: return Key::Space;
    case VK_TAB: return Key::Tab;
    case VK_LEFT: return Key::Left;
    case VK_RIGHT: return Key::Right;
    case 'H': return Key::H;
    case 'N': return Key::N;
    case 'Q': return Key::Q;
    default: return Key::Other;
    }
}

// The modifiers down at the time of the key message being handled.
ShiftState KeyShift() {
    ShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    return shift;
}

class Win32Backend final : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    WindowId CreateWindow(const WindowSpec& spec) override;
    void DestroyWindow(WindowId window) override;
    void MoveWindow(WindowId window, Point topLeft) override;
    void SetVisible(WindowId window, bool visible) override;
    void SetIcon(WindowId window, const Bitmap& icon) override;
    void SetShape(WindowId window, const platform::Region* shape) override;
    void Present(WindowId window, const Bitmap& pixels, Point at) override;
    void SetPointerCapture(WindowId window, bool captured) override;
    void Activate(WindowId window) override;
    TimePoint Now() override;
    void WaitAndDispatch(std::optional<TimePoint> deadline, std::span<const platform::WatchedDescriptor> watched,
                         BackendEvents& events) override;
    SystemMetrics Metrics() override;
    bool ClaimSoleInstance() override { return soleInstance_.Claim(application_); }
    bool ShowSystemErrorBox(const std::string& caption, const std::string& text, BoxIcon icon,
                            ModalIdle& idle) override;
    std::unique_ptr<platform::AccessibilityBridge> CreateAccessibilityBridge(
        platform::AccessibleContent& content) override;

private:
    struct NativeWindow {
        WindowId Id = 0;
        HWND Handle = nullptr;
        WindowKind Kind = WindowKind::Main;
        int Width = 0;
        int Height = 0;
        std::vector<Pixel> Shown;  // what the window shows, for WM_PAINT
        bool HasIcon = false;
        HICON SmallIcon = nullptr;
        HICON BigIcon = nullptr;
        bool TrackingLeave = false;
        Rect ShapeBounds;     // empty for the whole window
        bool Placed = false;  // the first show found it a place on the monitors
    };

    using Handler = LRESULT (Win32Backend::*)(NativeWindow&, UINT, WPARAM, LPARAM);
    struct MessageHandler {
        UINT Message;
        Handler Handle;
    };
    static const MessageHandler kHandlers[];

    static LRESULT CALLBACK WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ApplicationProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

    NativeWindow* Find(WindowId window);
    NativeWindow* FindHandle(HWND handle);
    void Blit(NativeWindow& window, HDC dc, Rect area);
    void Deliver(std::function<void(BackendEvents&)> call);
    void ScheduleModalTimer(std::optional<TimePoint> deadline);
    void ApplyIcons(NativeWindow& window, int dpi);
    void Rescale(WindowId moved, int dpi, Point topLeft);
    void PlaceOnFirstShow(NativeWindow& window);
    static void DestroyIcons(NativeWindow& window);

    LRESULT OnMouseMove(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnButton(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnEraseBackground(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnHitTest(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseActivate(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnDpiChanged(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnGetObject(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_ = nullptr;
    HWND application_ = nullptr;
    win32::SoleInstance soleInstance_{kApplicationClass};
    LARGE_INTEGER frequency_{};
    std::unordered_map<WindowId, NativeWindow> windows_;
    WindowId nextId_ = 1;
    Scale scale_;  // device pixels a design pixel, the same for every window

    BackendEvents* events_ = nullptr;  // set only inside WaitAndDispatch
    bool delivered_ = false;
    // Events that came while nobody was waiting or a modal box was open.
    std::deque<std::function<void(BackendEvents&)>> pending_;
    // An exception from the toolkit may not cross the system's frames; it is
    // carried past DispatchMessage and thrown again there.
    std::exception_ptr failure_;
    ModalIdle* modalIdle_ = nullptr;
    int modalDepth_ = 0;
    win32::MsaaBridge* accessibility_ = nullptr;  // owned by the application
};

const Win32Backend::MessageHandler Win32Backend::kHandlers[] = {
    {WM_MOUSEMOVE, &Win32Backend::OnMouseMove},
    {WM_MOUSELEAVE, &Win32Backend::OnMouseLeave},
    {WM_LBUTTONDOWN, &Win32Backend::OnButton},
    {WM_LBUTTONUP, &Win32Backend::OnButton},
    {WM_RBUTTONDOWN, &Win32Backend::OnButton},
    {WM_RBUTTONUP, &Win32Backend::OnButton},
    {WM_MBUTTONDOWN, &Win32Backend::OnButton},
    {WM_MBUTTONUP, &Win32Backend::OnButton},
    {WM_KEYDOWN, &Win32Backend::OnKeyDown},
    {WM_ACTIVATE, &Win32Backend::OnActivate},
    {WM_PAINT, &Win32Backend::OnPaint},
    {WM_ERASEBKGND, &Win32Backend::OnEraseBackground},
    {WM_CLOSE, &Win32Backend::OnClose},
    {WM_NCHITTEST, &Win32Backend::OnHitTest},
    {WM_MOUSEACTIVATE, &Win32Backend::OnMouseActivate},
    {WM_DPICHANGED, &Win32Backend::OnDpiChanged},
    {WM_GETOBJECT, &Win32Backend::OnGetObject},
};

Win32Backend::Win32Backend() : instance_(GetModuleHandleW(nullptr)) {
    QueryPerformanceFrequency(&frequency_);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance_;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource));
    windowClass.lpszClassName = kWindowClass;
    WNDCLASSEXW applicationClass = windowClass;
    applicationClass.lpfnWndProc = ApplicationProc;
    applicationClass.lpszClassName = kApplicationClass;
    if (!RegisterClassExW(&windowClass) || !RegisterClassExW(&applicationClass))
        throw std::runtime_error("cannot register the window classes (error " + std::to_string(GetLastError()) + ")");
    application_ = CreateWindowExW(0, kApplicationClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance_, this);
    if (application_ == nullptr)
        throw std::runtime_error("cannot create the application window (error " + std::to_string(GetLastError()) + ")");
    // The hidden window lies on the primary monitor, where the program opens.
    scale_ = Scale(ScaleForDpi(WindowDpi(application_)));
}

Win32Backend::~Win32Backend() {
    for (auto& [id, window] : windows_) {
        ::DestroyWindow(window.Handle);
        DestroyIcons(window);
    }
    ::DestroyWindow(application_);
    UnregisterClassW(kWindowClass, instance_);
    UnregisterClassW(kApplicationClass, instance_);
}

WindowId Win32Backend::CreateWindow(const WindowSpec& spec) {
    NativeWindow window;
    window.Id = nextId_++;
    window.Kind = spec.Kind;
    window.Width = std::max(1, spec.Bounds.Width());
    window.Height = std::max(1, spec.Bounds.Height());
    window.Shown.assign(static_cast<std::size_t>(window.Width) * static_cast<std::size_t>(window.Height), 0);

    DWORD style = WS_POPUP;
    DWORD extended = 0;
    HWND owner = application_;
    switch (spec.Kind) {
    case WindowKind::Main:
        // Unowned with WS_EX_APPWINDOW: the button shows the title and goes with the window.
        extended = WS_EX_APPWINDOW;
        owner = nullptr;
        SetWindowTextW(application_, platform::Wide(spec.Title).c_str());
        break;
    case WindowKind::Dialog:
        style |= WS_CAPTION | WS_SYSMENU;
        extended = WS_EX_DLGMODALFRAME;
        if (NativeWindow* o = Find(spec.Owner)) owner = o->Handle;
        break;
    case WindowKind::Tooltip: extended = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE; break;
    }
    // Bounds give the client area; a dialog's frame lies around it.
    RECT outer{spec.Bounds.Left, spec.Bounds.Top, spec.Bounds.Left + window.Width, spec.Bounds.Top + window.Height};
    AdjustWindowRectEx(&outer, style, FALSE, extended);
    window.Handle = CreateWindowExW(extended, kWindowClass, platform::Wide(spec.Title).c_str(), style, outer.left, outer.top,
                                    outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance_, this);
    if (window.Handle == nullptr)
        throw std::runtime_error("cannot create a window (error " + std::to_string(GetLastError()) + ")");
    // A new window takes the scale all the others have: only a move to a
    // monitor of another DPI (WM_DPICHANGED) changes it, never a tip or a box
    // opening, so what the system reports for the new one is not asked.
    const WindowId id = window.Id;
    windows_.emplace(id, std::move(window));
    return id;
}

void Win32Backend::DestroyWindow(WindowId window) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    NativeWindow gone = std::move(*w);
    windows_.erase(window);
    ::DestroyWindow(gone.Handle);
    DestroyIcons(gone);
}

void Win32Backend::MoveWindow(WindowId window, Point topLeft) {
    if (NativeWindow* w = Find(window))
        SetWindowPos(w->Handle, nullptr, topLeft.X, topLeft.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Backend::SetVisible(WindowId window, bool visible) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    if (!visible) {
        ShowWindow(w->Handle, SW_HIDE);
        return;
    }
    if (w->Kind == WindowKind::Main && !w->Placed) PlaceOnFirstShow(*w);
    if (w->Kind == WindowKind::Tooltip)
        SetWindowPos(w->Handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
        ShowWindow(w->Handle, SW_SHOW);
}

// A frameless window opened off every monitor could never be reached. What
// counts is what the shape shows, on the monitors' work areas.
void Win32Backend::PlaceOnFirstShow(NativeWindow& window) {
    window.Placed = true;
    RECT outer{};
    if (!GetWindowRect(window.Handle, &outer)) return;
    const Point designed{outer.left, outer.top};
    const Rect shown = window.ShapeBounds.Empty() ? Rect{0, 0, window.Width, window.Height} : window.ShapeBounds;
    const Point place = PlaceOnMonitors(shown.Offset(designed.X, designed.Y), MonitorWorkAreas());
    const Point moved{place.X - shown.Left, place.Y - shown.Top};
    if (moved == designed) return;
    SetWindowPos(window.Handle, nullptr, moved.X, moved.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const WindowId id = window.Id;
    pending_.push_back([=](BackendEvents& e) { e.WindowMoved(id, moved); });
}

// On Windows the program's icon is the executable's icon group, which holds
// the picture at every size: the window shows the small and big sizes of its
// DPI (16 and 32 pixels at 96).
void Win32Backend::SetIcon(WindowId window, const Bitmap& icon) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    w->HasIcon = !icon.Empty();
    ApplyIcons(*w, WindowDpi(w->Handle));
}

void Win32Backend::ApplyIcons(NativeWindow& w, int dpi) {
    const auto load = [&](int designSize) {
        const int size = MulDiv(designSize, dpi, kDesignDpi);
        return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, 0));
    };
    NativeWindow old{};
    old.SmallIcon = std::exchange(w.SmallIcon, w.HasIcon ? load(16) : nullptr);
    old.BigIcon = std::exchange(w.BigIcon, w.HasIcon ? load(32) : nullptr);
    SendMessageW(w.Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(w.SmallIcon));
    SendMessageW(w.Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(w.BigIcon));
    DestroyIcons(old);
}

void Win32Backend::DestroyIcons(NativeWindow& window) {
    for (HICON icon : {window.SmallIcon, window.BigIcon})
        if (icon != nullptr) DestroyIcon(icon);
    window.SmallIcon = window.BigIcon = nullptr;
}

// The form's shape, which on Windows is what the system's CreateRoundRectRgn
// made (platform/win32/window_shape.cpp), back in a system region.
void Win32Backend::SetShape(WindowId window, const platform::Region* shape) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    w->ShapeBounds = shape != nullptr ? shape->Bounds() : Rect{};
    if (shape == nullptr) {
        SetWindowRgn(w->Handle, nullptr, TRUE);
        return;
    }
    const std::vector<Rect> rects = shape->ToRects();
    std::vector<BYTE> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    const Rect bounds = shape->Bounds();
    data->rdh.rcBound = {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
    auto* out = reinterpret_cast<RECT*>(data->Buffer);
    for (std::size_t i = 0; i < rects.size(); ++i) out[i] = {rects[i].Left, rects[i].Top, rects[i].Right, rects[i].Bottom};
    HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
    if (region != nullptr && SetWindowRgn(w->Handle, region, TRUE) == 0) DeleteObject(region);
}

void Win32Backend::Present(WindowId window, const Bitmap& pixels, Point at) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    const Rect area = Rect::FromSize(at.X, at.Y, pixels.Width(), pixels.Height()).Intersect({0, 0, w->Width, w->Height});
    if (area.Empty()) return;
    for (int y = area.Top; y < area.Bottom; ++y) {
        const Pixel* row = pixels.Row(y - at.Y) + (area.Left - at.X);
        std::copy(row, row + area.Width(), w->Shown.begin() + static_cast<std::ptrdiff_t>(y) * w->Width + area.Left);
    }
    HDC dc = GetDC(w->Handle);
    Blit(*w, dc, area);
    ReleaseDC(w->Handle, dc);
}

// A top-down DIB of just `area`; the window's region clips it on the way.
void Win32Backend::Blit(NativeWindow& window, HDC dc, Rect area) {
    area = area.Intersect({0, 0, window.Width, window.Height});
    if (area.Empty()) return;
    std::vector<Pixel> pixels(static_cast<std::size_t>(area.Width()) * static_cast<std::size_t>(area.Height()));
    for (int y = area.Top; y < area.Bottom; ++y) {
        const auto row = window.Shown.begin() + static_cast<std::ptrdiff_t>(y) * window.Width;
        std::copy(row + area.Left, row + area.Right,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y - area.Top) * area.Width());
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = area.Width();
    info.bmiHeader.biHeight = -area.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, area.Left, area.Top, static_cast<DWORD>(area.Width()), static_cast<DWORD>(area.Height()), 0, 0, 0,
                      static_cast<UINT>(area.Height()), pixels.data(), &info, DIB_RGB_COLORS);
}

void Win32Backend::SetPointerCapture(WindowId window, bool captured) {
    NativeWindow* w = Find(window);
    if (w == nullptr) return;
    if (captured) SetCapture(w->Handle);
    else if (GetCapture() == w->Handle) ReleaseCapture();
}

void Win32Backend::Activate(WindowId window) {
    if (NativeWindow* w = Find(window)) SetForegroundWindow(w->Handle);
}

TimePoint Win32Backend::Now() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const long long ticks = counter.QuadPart;
    const long long frequency = frequency_.QuadPart;
    // Split so that the multiplication cannot overflow after a long uptime.
    return TimePoint{ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency};
}

SystemMetrics Win32Backend::Metrics() {
    SystemMetrics metrics;
    metrics.Scale = scale_.Factor();
    metrics.DoubleClickTime = std::chrono::milliseconds(GetDoubleClickTime());
    metrics.DoubleClickWidth = GetSystemMetrics(SM_CXDOUBLECLK);
    metrics.DoubleClickHeight = GetSystemMetrics(SM_CYDOUBLECLK);
    return metrics;
}

// Nothing on Windows answers through a descriptor: the power-off request
// returns at once.
void Win32Backend::WaitAndDispatch(std::optional<TimePoint> deadline,
                                   std::span<const platform::WatchedDescriptor> watched, BackendEvents& events) {
    if (!watched.empty()) throw std::logic_error("descriptors cannot be watched on Windows");
    events_ = &events;
    delivered_ = false;
    struct Forget {
        BackendEvents*& Events;
        ~Forget() { Events = nullptr; }
    } forget{events_};

    if (!pending_.empty()) {
        std::deque<std::function<void(BackendEvents&)>> batch;
        batch.swap(pending_);
        for (auto& call : batch) call(events);
        return;
    }
    while (true) {
        // A bounded round, so that a flood of posted messages cannot hold
        // back due timers and the deadline.
        MSG message;
        int handled = 0;
        for (; handled < kMessagesPerRound && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++handled) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        }
        if (delivered_) return;
        DWORD timeout = INFINITE;
        if (deadline) {
            const auto left = (*deadline - Now()).count();
            if (left <= 0) return;
            // Rounded up: waking a little early would only mean waiting again.
            timeout = static_cast<DWORD>(std::min<long long>((left + 999) / 1000, INFINITE - 1));
        }
        // A full round may have left messages queued: no waiting then.
        if (handled == kMessagesPerRound) continue;
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// The program's windows take no input while the box is open, as with any
// modal box of a desktop component library, and the one active before is
// active again after.
bool Win32Backend::ShowSystemErrorBox(const std::string& caption, const std::string& text, BoxIcon icon,
                                      ModalIdle& idle) {
    SetWindowTextW(application_, platform::Wide(caption).c_str());
    const HWND previouslyActive = GetActiveWindow();
    std::vector<HWND> disabled;
    for (auto& [id, window] : windows_)
        if (IsWindowEnabled(window.Handle) && window.Kind != WindowKind::Tooltip) {
            EnableWindow(window.Handle, FALSE);
            disabled.push_back(window.Handle);
        }
    ModalIdle* outerIdle = std::exchange(modalIdle_, &idle);
    ++modalDepth_;
    ScheduleModalTimer(idle.RunDue());
    const UINT sign = icon == BoxIcon::Information ? MB_ICONINFORMATION : MB_ICONERROR;
    MessageBoxW(application_, platform::Wide(text).c_str(), platform::Wide(caption).c_str(), MB_OK | sign);
    --modalDepth_;
    modalIdle_ = outerIdle;
    KillTimer(application_, kModalTimer);
    if (modalIdle_ != nullptr) ScheduleModalTimer(modalIdle_->RunDue());
    for (HWND handle : disabled)
        if (IsWindow(handle)) EnableWindow(handle, TRUE);
    if (previouslyActive != nullptr && IsWindow(previouslyActive)) SetActiveWindow(previouslyActive);
    return true;
}

void Win32Backend::ScheduleModalTimer(std::optional<TimePoint> deadline) {
    if (!deadline) {
        KillTimer(application_, kModalTimer);
        return;
    }
    const long long left = std::max<long long>(USER_TIMER_MINIMUM, ((*deadline - Now()).count() + 999) / 1000);
    SetTimer(application_, kModalTimer, static_cast<UINT>(std::min<long long>(left, USER_TIMER_MAXIMUM)), nullptr);
}

Win32Backend::NativeWindow* Win32Backend::Find(WindowId window) {
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

Win32Backend::NativeWindow* Win32Backend::FindHandle(HWND handle) {
    for (auto& [id, window] : windows_)
        if (window.Handle == handle) return &window;
    return nullptr;
}

void Win32Backend::Deliver(std::function<void(BackendEvents&)> call) {
    if (events_ == nullptr || modalDepth_ > 0) {
        pending_.push_back(std::move(call));
        return;
    }
    delivered_ = true;
    try {
        call(*events_);
    } catch (...) {
        failure_ = std::current_exception();
    }
}

LRESULT CALLBACK Win32Backend::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (backend == nullptr) return DefWindowProcW(handle, message, wParam, lParam);
    return backend->Handle(handle, message, wParam, lParam);
}

LRESULT Win32Backend::Handle(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    NativeWindow* window = FindHandle(handle);
    if (window != nullptr)
        for (const MessageHandler& handler : kHandlers)
            if (handler.Message == message) return (this->*handler.Handle)(*window, message, wParam, lParam);
    return DefWindowProcW(handle, message, wParam, lParam);
}

// The application window runs the toolkit's timers inside a modal box and
// hears a later start's request to show.
LRESULT CALLBACK Win32Backend::ApplicationProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (backend != nullptr && message != 0 && message == backend->soleInstance_.ShowMessage()) {
        backend->Deliver([](BackendEvents& events) { events.ShowRequested(); });
        return 0;
    }
    if (backend != nullptr && message == WM_TIMER && wParam == kModalTimer) {
        if (backend->modalIdle_ == nullptr) {
            KillTimer(handle, kModalTimer);
            return 0;
        }
        try {
            backend->ScheduleModalTimer(backend->modalIdle_->RunDue());
        } catch (...) {
            backend->failure_ = std::current_exception();
        }
        return 0;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

LRESULT Win32Backend::OnMouseMove(NativeWindow& w, UINT, WPARAM wParam, LPARAM lParam) {
    if (!w.TrackingLeave) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, w.Handle, 0};
        w.TrackingLeave = TrackMouseEvent(&track) != FALSE;
    }
    const WindowId id = w.Id;
    const Point position = PositionOf(lParam);
    const ShiftState shift = ShiftOf(wParam);
    Deliver([=](BackendEvents& e) { e.PointerMoved(id, position, shift); });
    return 0;
}

LRESULT Win32Backend::OnMouseLeave(NativeWindow& w, UINT, WPARAM, LPARAM) {
    w.TrackingLeave = false;
    const WindowId id = w.Id;
    Deliver([=](BackendEvents& e) { e.PointerLeft(id); });
    return 0;
}

// wParam says what is held after the event, as the toolkit wants it: a press
// includes its own button, a release no longer does.
LRESULT Win32Backend::OnButton(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam) {
    MouseButton button = MouseButton::Left;
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) button = MouseButton::Right;
    if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) button = MouseButton::Middle;
    const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
    const WindowId id = w.Id;
    const Point position = PositionOf(lParam);
    const ShiftState shift = ShiftOf(wParam);
    if (press) Deliver([=](BackendEvents& e) { e.ButtonPressed(id, button, position, shift); });
    else Deliver([=](BackendEvents& e) { e.ButtonReleased(id, button, position, shift); });
    return 0;
}

LRESULT Win32Backend::OnKeyDown(NativeWindow& w, UINT, WPARAM wParam, LPARAM) {
    const WindowId id = w.Id;
    const Key key = KeyOf(wParam);
    const ShiftState shift = KeyShift();
    Deliver([=](BackendEvents& e) { e.KeyPressed(id, key, shift); });
    return 0;
}

LRESULT Win32Backend::OnActivate(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowId id = w.Id;
    const HWND handle = w.Handle;  // a handler may destroy the window
    const bool active = LOWORD(wParam) != WA_INACTIVE;
    Deliver([=](BackendEvents& e) { e.ActiveChanged(id, active); });
    return DefWindowProcW(handle, message, wParam, lParam);
}

LRESULT Win32Backend::OnPaint(NativeWindow& w, UINT, WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(w.Handle, &paint);
    Blit(w, dc, {paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom});
    EndPaint(w.Handle, &paint);
    return 0;
}

// Every pixel comes from the framebuffer; erasing first would only flicker.
LRESULT Win32Backend::OnEraseBackground(NativeWindow&, UINT, WPARAM, LPARAM) { return 1; }

std::unique_ptr<platform::AccessibilityBridge> Win32Backend::CreateAccessibilityBridge(
    platform::AccessibleContent& content) {
    auto bridge = std::make_unique<win32::MsaaBridge>(
        content,
        [this](std::uint32_t window) -> HWND {
            const NativeWindow* native = Find(window);
            return native != nullptr ? native->Handle : nullptr;
        },
        [this] { accessibility_ = nullptr; });
    accessibility_ = bridge.get();
    return bridge;
}

// Assistive technology asks for a window's content.
LRESULT Win32Backend::OnGetObject(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (accessibility_ != nullptr)
        if (const auto answer = accessibility_->GetObject(w.Id, wParam, lParam)) return *answer;
    return DefWindowProcW(w.Handle, message, wParam, lParam);
}

LRESULT Win32Backend::OnClose(NativeWindow& w, UINT, WPARAM, LPARAM) {
    const WindowId id = w.Id;
    Deliver([=](BackendEvents& e) { e.CloseRequested(id); });
    return 0;
}

// A tip takes no input: the pointer goes through to what lies beneath.
LRESULT Win32Backend::OnHitTest(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (w.Kind == WindowKind::Tooltip) return HTTRANSPARENT;
    return DefWindowProcW(w.Handle, message, wParam, lParam);
}

// Every window takes the new scale; the one that moved goes where the system
// suggests, so it stays under the pointer that drags it. The toolkit hears of
// it once the handler that caused it (a drag's move) has returned.
void Win32Backend::Rescale(WindowId moved, int dpi, Point topLeft) {
    const Scale from = scale_;
    scale_ = Scale(ScaleForDpi(dpi));
    for (auto& [id, w] : windows_) {
        w.Width = std::max(1, scale_.FromOtherScale(w.Width, from));
        w.Height = std::max(1, scale_.FromOtherScale(w.Height, from));
        w.Shown.assign(static_cast<std::size_t>(w.Width) * static_cast<std::size_t>(w.Height), 0);
        RECT outer{0, 0, w.Width, w.Height};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(w.Handle, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(w.Handle, GWL_EXSTYLE)));
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (id != moved) flags |= SWP_NOMOVE;
        SetWindowPos(w.Handle, nullptr, topLeft.X + outer.left, topLeft.Y + outer.top, outer.right - outer.left,
                     outer.bottom - outer.top, flags);
        if (w.HasIcon) ApplyIcons(w, dpi);
    }
    const double factor = scale_.Factor();
    pending_.push_back([=](BackendEvents& e) { e.ScaleChanged(moved, factor, topLeft); });
    delivered_ = true;
}

LRESULT Win32Backend::OnDpiChanged(NativeWindow& w, UINT, WPARAM wParam, LPARAM lParam) {
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(w.Handle, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(w.Handle, GWL_EXSTYLE)));
    Rescale(w.Id, HIWORD(wParam), {suggested->left - frame.left, suggested->top - frame.top});
    return 0;
}

LRESULT Win32Backend::OnMouseActivate(NativeWindow& w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (w.Kind == WindowKind::Tooltip) return MA_NOACTIVATE;
    return DefWindowProcW(w.Handle, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<Backend> CreateNativeBackend() { return std::make_unique<Win32Backend>(); }

}  // namespace toolkit
