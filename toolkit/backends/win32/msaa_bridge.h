// The Windows bridge: each of the program's windows answers WM_GETOBJECT for
// OBJID_CLIENT with an IAccessible of its own, whose children are simple
// elements (the controls of its form, numbered from 1 in the tree's order).
// oleacc, ole32 and oleaut32 are loaded, and COM started, only when a client
// first asks, which is what assistive technology does when it comes; events
// go out (NotifyWinEvent) only from then on. Everything is of Windows XP.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/accessibility.h"

namespace toolkit::win32 {

class MsaaBridge final : public platform::AccessibilityBridge {
public:
    // `handleOf` gives the native window of a backend window id, or null;
    // `gone` is called as the bridge goes, so that no window asks it again.
    MsaaBridge(platform::AccessibleContent& content, std::function<HWND(std::uint32_t window)> handleOf,
               std::function<void()> gone);
    ~MsaaBridge() override;

    // The answer to WM_GETOBJECT for `window`; nothing when the system's own is right.
    std::optional<LRESULT> GetObject(std::uint32_t window, WPARAM wParam, LPARAM lParam);

    std::vector<platform::DescriptorSource*> Sources() override { return {}; }
    bool Serving() const override;
    void NameChanged(platform::AccessibleId id) override;
    void FocusChanged(platform::AccessibleId id) override;
    void SelectionChanged(platform::AccessibleId id) override;
    void WindowOpened(platform::AccessibleId id) override;
    void ChildrenChanged(platform::AccessibleId parent) override;

    struct State;

private:
    void Notify(DWORD event, platform::AccessibleId id);

    // Shared with the objects handed out, which may outlive the bridge.
    std::shared_ptr<State> state_;
    std::function<void()> gone_;
};

}  // namespace toolkit::win32
