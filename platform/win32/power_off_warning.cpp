// The warning on Windows: a notification-area icon added just for it, with a
// balloon (a toast from Windows 10 on). A click on either shows the window.
// The icon's messages go to a hidden window of its own, which the program's
// message loop serves like any other.
#include "platform/power_off_warning.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>

#include "platform/win32/wide_text.h"

namespace platform {

namespace {

constexpr wchar_t kIconWindowClass[] = L"VespraWarningIcon";
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
// The program's icon in resources/vespra.rc.
constexpr int kIconResource = 1;

// Cut to fit, as the shell truncates anyway.
template <std::size_t N>
void CopyInto(wchar_t (&field)[N], const std::string& text) {
    const std::wstring wide = Wide(text);
    const std::size_t length = std::min(wide.size(), N - 1);
    std::copy_n(wide.begin(), length, field);
    field[length] = L'\0';
}

class NotificationAreaWarning final : public PowerOffWarning {
public:
    ~NotificationAreaWarning() { Withdraw(); }

    void Show(const WarningText& text) override {
        const bool adding = window_ == nullptr;
        if (adding && !CreateIconWindow()) return;
        NOTIFYICONDATAW icon = Icon();
        icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
        icon.uCallbackMessage = kIconMessage;
        // The picture made for the small-icon size of the system's DPI (16
        // pixels at 96, 24 at 144), not the 32-pixel one shrunk into the slot.
        if (adding)
            icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        icon.hIcon = icon_ != nullptr ? icon_ : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WARNING));
        CopyInto(icon.szTip, text.Title);
        CopyInto(icon.szInfoTitle, text.Title);
        CopyInto(icon.szInfo, text.Body);
        icon.dwInfoFlags = NIIF_WARNING;
        if (!Shell_NotifyIconW(adding ? NIM_ADD : NIM_MODIFY, &icon) && adding) DestroyIconWindow();
    }

    void Withdraw() override {
        if (window_ == nullptr) return;
        NOTIFYICONDATAW icon = Icon();
        Shell_NotifyIconW(NIM_DELETE, &icon);
        DestroyIconWindow();
    }

    // The shell answers through window messages.
    std::optional<WatchedDescriptor> Watched() override { return std::nullopt; }
    void Ready(unsigned) override {}

private:
    // The size Windows XP knows: later fields are left out.
    NOTIFYICONDATAW Icon() const {
        NOTIFYICONDATAW icon{};
        icon.cbSize = NOTIFYICONDATAW_V3_SIZE;
        icon.hWnd = window_;
        icon.uID = kIconId;
        return icon;
    }

    bool CreateIconWindow() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = IconProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kIconWindowClass;
        if (!registered_) registered_ = RegisterClassExW(&windowClass) != 0;
        if (registered_)
            window_ = CreateWindowExW(0, kIconWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, this);
        return window_ != nullptr;
    }

    void DestroyIconWindow() {
        DestroyWindow(window_);
        window_ = nullptr;
        if (icon_ != nullptr) DestroyIcon(icon_);
        icon_ = nullptr;
    }

    static LRESULT CALLBACK IconProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<NotificationAreaWarning*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
        if (self != nullptr && message == kIconMessage) {
            const UINT event = LOWORD(lParam);
            if ((event == NIN_BALLOONUSERCLICK || event == WM_LBUTTONUP) && self->OnChoice)
                self->OnChoice(WarningChoice::Show);
            return 0;
        }
        return DefWindowProcW(handle, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    HICON icon_ = nullptr;  // ours to destroy
    bool registered_ = false;
};

}  // namespace

PowerOffWarning& SystemPowerOffWarning() {
    static NotificationAreaWarning warning;
    return warning;
}

}  // namespace platform
