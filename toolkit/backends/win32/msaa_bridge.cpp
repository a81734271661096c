/*
 * Answers MSAA clients such as screen readers for the program's windows and tells them of changes.
 * GetObject loads the libraries, wraps a window id in a WindowAccessible and passes it to the
 * system. That object keeps no content: a question about the window takes a fresh View of the node
 * list, resolves the child number in it and converts the node's fields. The bridge and its objects
 * share one State, whose Content is cleared when the bridge goes. Notify sends nothing until
 * GetObject has set Asked, and it numbers children by their place in the window node's Children
 * list.
 */
#include "toolkit/backends/win32/msaa_bridge.h"

#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace toolkit::win32 {

using platform::AccessibleId;
using platform::AccessibleNode;
using platform::AccessibleRole;

namespace {

using LresultFromObjectCall = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CoInitializeCall = HRESULT(WINAPI*)(LPVOID);
using SysAllocStringCall = BSTR(WINAPI*)(const OLECHAR*);
using AccessibleObjectFromWindowCall = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);

template <typename Call>
Call Function(HMODULE module, const char* name) {
    // Null when the library lacks the name, so the caller has to check. Nothing verifies that Call
    // matches the real export, calling convention included; a wrong type would only show when the
    // call is made.
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The libraries' calls, loaded on the first question and kept to the end.
struct Libraries {
    HMODULE Oleacc = nullptr;
    HMODULE Ole32 = nullptr;
    HMODULE Oleaut32 = nullptr;
    LresultFromObjectCall LresultFromObject = nullptr;
    SysAllocStringCall SysAllocString = nullptr;
    // The window's own object, above the client area's.
    AccessibleObjectFromWindowCall AccessibleObjectFromWindow = nullptr;

    // Has to succeed before a WindowAccessible is made, because Text and get_accParent call
    // through these pointers without testing them.
    bool Load() {
        if (LresultFromObject != nullptr) return true;
        Ole32 = LoadLibraryA("ole32.dll");
        Oleaut32 = LoadLibraryA("oleaut32.dll");
        Oleacc = LoadLibraryA("oleacc.dll");
        if (Ole32 == nullptr || Oleaut32 == nullptr || Oleacc == nullptr) return false;
        const auto coInitialize = Function<CoInitializeCall>(Ole32, "CoInitialize");
        SysAllocString = Function<SysAllocStringCall>(Oleaut32, "SysAllocString");
        AccessibleObjectFromWindow = Function<AccessibleObjectFromWindowCall>(Oleacc, "AccessibleObjectFromWindow");
        const auto lresult = Function<LresultFromObjectCall>(Oleacc, "LresultFromObject");
        // All the pointers are tested before CoInitialize is called, so a missing export does not
        // leave the thread with COM started for nothing.
        if (coInitialize == nullptr || SysAllocString == nullptr || AccessibleObjectFromWindow == nullptr ||
            lresult == nullptr)
            return false;
        // The window's thread becomes an apartment that its message loop serves.
        coInitialize(nullptr);
        // Assigned last, since the test at the top of Load takes a non-null value here to mean
        // that everything else is ready.
        LresultFromObject = lresult;
        return true;
    }
    // Runs when the last owner of the State lets go, be it the bridge or a client's object, so the
    // loaded calls stay usable for as long as an object can be asked. A library that failed to
    // load leaves a null handle to pass over.
    ~Libraries() {
        for (HMODULE module : {Oleacc, Oleaut32, Ole32})
            if (module != nullptr) FreeLibrary(module);
    }
};

LONG RoleOf(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::Application: return ROLE_SYSTEM_APPLICATION;
    case AccessibleRole::Frame: return ROLE_SYSTEM_CLIENT;
    case AccessibleRole::Alert: return ROLE_SYSTEM_ALERT;
    case AccessibleRole::ToolTip: return ROLE_SYSTEM_TOOLTIP;
    case AccessibleRole::Label: return ROLE_SYSTEM_STATICTEXT;
    case AccessibleRole::PushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::Text: return ROLE_SYSTEM_TEXT;
    }
    // Reached for a value with no case above. With no default label, a compiler can warn when a
    // new enumerator is left out of the switch.
    return ROLE_SYSTEM_CLIENT;
}

// MSAA mostly flags what is wrong with an element, so the missing toolkit bits are what set
// INVISIBLE, OFFSCREEN and UNAVAILABLE. A visible, showing, sensitive Text node with no other bits
// yields just STATE_SYSTEM_READONLY.
LONG StateOf(const AccessibleNode& node) {
    LONG state = 0;
    // The two are exclusive: OFFSCREEN is given only to an element that is visible in itself but
    // not showing at the moment.
    if (!(node.States & platform::asVisible)) state |= STATE_SYSTEM_INVISIBLE;
    else if (!(node.States & platform::asShowing)) state |= STATE_SYSTEM_OFFSCREEN;
    if (!(node.States & platform::asSensitive)) state |= STATE_SYSTEM_UNAVAILABLE;
    if (node.States & platform::asSelectable) state |= STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    if (node.States & platform::asSelected) state |= STATE_SYSTEM_SELECTED;
    if (node.States & platform::asFocused) state |= STATE_SYSTEM_FOCUSED;
    if (node.Role == AccessibleRole::Text) state |= STATE_SYSTEM_READONLY;
    return state;
}

}  // namespace

struct MsaaBridge::State {
    platform::AccessibleContent* Content = nullptr;  // null once the bridge is gone
    std::function<HWND(std::uint32_t)> HandleOf;
    Libraries Loaded;
    // Set by the first GetObject that can answer and not reset. Until then Notify returns before
    // it builds a node list.
    bool Asked = false;

    // The window node of `window` and its children, as of now.
    struct View {
        AccessibleNode Window;
        std::vector<AccessibleNode> Children;
    };
    // Returns copies, so the result stays valid when the content changes afterwards. It is empty
    // once the bridge is gone or when the window has no node, which callers report as
    // CO_E_OBJNOTCONNECTED.
    std::optional<View> ViewOf(std::uint32_t window) const {
        if (Content == nullptr) return std::nullopt;
        const std::vector<AccessibleNode> nodes = Content->Nodes();
        // A window's node is one directly below id 0; the test of Id keeps node 0 itself from
        // matching.
        const auto at = std::find_if(nodes.begin(), nodes.end(),
                                     [&](const AccessibleNode& n) { return n.Parent == 0 && n.Id != 0 && n.Window == window; });
        if (at == nodes.end()) return std::nullopt;
        View view{*at, {}};
        // The outer loop runs over the id list, so the children come out in that list's order and
        // not in the order of Nodes(). Clients' child numbers depend on it, and Notify counts in
        // the same list.
        for (AccessibleId child : at->Children)
            for (const AccessibleNode& node : nodes)
                if (node.Id == child) view.Children.push_back(node);
        return view;
    }
    // The new BSTR belongs to the client that asked, which frees it by COM's rules. Works only
    // after Load has succeeded.
    BSTR Text(const std::string& text) const { return Loaded.SysAllocString(platform::Wide(text).c_str()); }
};

namespace {

// One window's IAccessible: itself (CHILDID_SELF) and its simple elements.
class WindowAccessible final : public IAccessible {
public:
    WindowAccessible(std::shared_ptr<MsaaBridge::State> state, std::uint32_t window)
        : state_(std::move(state)), window_(window) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        // The three interfaces form a single inheritance chain, so one pointer serves them all,
        // and a client comparing IUnknown pointers sees one identity.
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            // The pointer handed out carries a reference of its own, which the caller has to
            // release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Decide by the value the decrement returned. Reading references_ again could touch an
        // object that another thread has just deleted.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // Clients call through the vtable; there is no type library to dispatch by.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (parent == nullptr) return E_POINTER;
        *parent = nullptr;
        const HWND handle = state_->HandleOf(window_);
        if (handle == nullptr || !state_->ViewOf(window_)) return CO_E_OBJNOTCONNECTED;
        return state_->Loaded.AccessibleObjectFromWindow(handle, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                                         reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        const auto view = state_->ViewOf(window_);
        if (!view) return CO_E_OBJNOTCONNECTED;
        *count = static_cast<LONG>(view->Children.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        const AccessibleNode* node = nullptr;
        const auto view = state_->ViewOf(window_);
        // The number is checked first, so one out of range gives an error and not the S_FALSE that
        // stands for a simple element.
        const HRESULT found = Resolve(view, child, node);
        if (found != S_OK) return found;
        // Every child is a simple element of this object.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return Read(child, name, [](const AccessibleNode& node) { return node.Name; });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return Read(child, value, [](const AccessibleNode& node) { return node.Text; });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override { return Nothing(text); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return Number(child, role, [](const AccessibleNode& node) { return RoleOf(node.Role); });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return Number(child, state, StateOf);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* text) override { return Nothing(text); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (topic != nullptr) *topic = 0;
        return Nothing(file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* text) override { return Nothing(text); }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return Which(focus, platform::asFocused);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return Which(selection, platform::asSelected);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (action == nullptr) return E_POINTER;
        *action = nullptr;
        const AccessibleNode* node = nullptr;
        const auto view = state_->ViewOf(window_);
        const HRESULT found = Resolve(view, child, node);
        if (found != S_OK) return found;
        // The same Pressable test guards accDoDefaultAction, so an element that names an action
        // here is also one that can be pressed there.
        if (!node->Pressable) return S_FALSE;
        *action = state_->Text("Press");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
        // Tested before anything is written, so a failing call leaves all four results untouched.
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
        const AccessibleNode* node = nullptr;
        // MSAA expects screen coordinates and the extents go out unconverted, so the nodes have to
        // carry them in that form. accHitTest compares its point with them on the same footing.
        const auto view = state_->ViewOf(window_);
        const HRESULT found = Resolve(view, child, node);
        if (found != S_OK) return found;
        *left = node->Extents.Left;
        *top = node->Extents.Top;
        *width = node->Extents.Width();
        *height = node->Extents.Height();
        return S_OK;
    }
    // In the tree's order, or to the nearest showing element on that side.
    // The client area's own neighbours are its window's to tell.
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (end == nullptr) return E_POINTER;
        end->vt = VT_EMPTY;
        const AccessibleNode* node = nullptr;
        const auto view = state_->ViewOf(window_);
        const HRESULT found = Resolve(view, start, node);
        if (found != S_OK) return found;
        const LONG count = static_cast<LONG>(view->Children.size());
        const bool self = start.lVal == CHILDID_SELF;
        // Child numbers start at 1, which leaves 0 free to mean that there is nothing in that
        // direction.
        LONG to = 0;
        switch (direction) {
        case NAVDIR_FIRSTCHILD:
        case NAVDIR_LASTCHILD:
            if (!self) return E_INVALIDARG;  // a simple element has no children
            // With 3 children the first is 1 and the last is 3; with none, both give 0 and so
            // S_FALSE.
            to = count == 0 ? 0 : direction == NAVDIR_FIRSTCHILD ? 1 : count;
            break;
        // Does not wrap around: with 3 children, next from 2 is 3 and next from 3 is 0. From the
        // window itself it is 0 as well.
        case NAVDIR_NEXT: to = !self && start.lVal < count ? start.lVal + 1 : 0; break;
        case NAVDIR_PREVIOUS: to = !self && start.lVal > 1 ? start.lVal - 1 : 0; break;
        case NAVDIR_UP:
        case NAVDIR_DOWN:
        case NAVDIR_LEFT:
        case NAVDIR_RIGHT: to = self ? 0 : Nearest(*view, start.lVal, direction); break;
        default: return E_INVALIDARG;
        }
        if (to == 0) return S_FALSE;
        end->vt = VT_I4;
        end->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (hit == nullptr) return E_POINTER;
        hit->vt = VT_EMPTY;
        const auto view = state_->ViewOf(window_);
        if (!view) return CO_E_OBJNOTCONNECTED;
        if (!view->Window.Extents.Contains({x, y})) return S_FALSE;
        hit->vt = VT_I4;
        // Starts as the window itself, which stands if no child matches. The loop has no break, so
        // a later match overwrites an earlier one: if children 2 and 5 both contain the point, the
        // answer is 5.
        hit->lVal = CHILDID_SELF;
        // The topmost showing child there: the last in the tree's order.
        for (std::size_t i = 0; i < view->Children.size(); ++i)
            if ((view->Children[i].States & platform::asShowing) && view->Children[i].Extents.Contains({x, y}))
                hit->lVal = static_cast<LONG>(i + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        const AccessibleNode* node = nullptr;
        const auto view = state_->ViewOf(window_);
        const HRESULT found = Resolve(view, child, node);
        if (found != S_OK) return found;
        if (!node->Pressable) return DISP_E_MEMBERNOTFOUND;
        // Content cannot be null here, as Resolve succeeds only with a view and ViewOf gives none
        // without Content. The press goes by the node's id, not by its child number, which holds
        // only for this view.
        return state_->Content->Press(node->Id) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    using View = MsaaBridge::State::View;

    // The showing element whose centre lies beyond `from`'s edge on that
    // side: of those level with it (sharing rows, or columns), the nearest;
    // else the nearest by both distances. 0 when there is none.
    static LONG Nearest(const View& view, LONG from, LONG direction) {
        // The caller has put `from` through Resolve and excluded CHILDID_SELF, so it lies between
        // 1 and the number of children and the index is valid.
        const platform::Rect a = view.Children[static_cast<std::size_t>(from - 1)].Extents;
        const bool vertical = direction == NAVDIR_UP || direction == NAVDIR_DOWN;
        LONG best = 0;
        bool bestLevel = false;
        long bestDistance = 0;
        for (std::size_t i = 0; i < view.Children.size(); ++i) {
            const AccessibleNode& candidate = view.Children[i];
            if (static_cast<LONG>(i + 1) == from || !(candidate.States & platform::asShowing)) continue;
            const platform::Rect b = candidate.Extents;
            const long x = (b.Left + b.Right) / 2, y = (b.Top + b.Bottom) / 2;
            // Right and Bottom are outside the element: its last pixels are one before.
            long along = 0;
            // `along` is how far the candidate's centre lies past the edge, at least 1 when it is
            // beyond. With a.Right at 30 the last column is 29, so a centre at x = 30 gives 1 to
            // the right and one at 29 gives 0.
            switch (direction) {
            case NAVDIR_UP: along = a.Top - y; break;
            case NAVDIR_DOWN: along = y - (a.Bottom - 1); break;
            case NAVDIR_LEFT: along = a.Left - x; break;
            default: along = x - (a.Right - 1); break;
            }
            // Zero or less means that the centre is not past the edge, so an element that merely
            // overlaps towards that side does not count.
            if (along <= 0) continue;
            // The offset between the two centres at right angles to the movement; it counts only
            // for candidates that are not level.
            const long across =
                vertical ? std::labs(x - (a.Left + a.Right) / 2) : std::labs(y - (a.Top + a.Bottom) / 2);
            // The extents are half-open, so elements that only touch are not level: rows 10 to 20
            // and 20 to 24 share none.
            const bool level = vertical ? b.Left < a.Right && a.Left < b.Right : b.Top < a.Bottom && a.Top < b.Bottom;
            const long distance = level ? along : along + across;
            // Being level outranks distance. Going right from {10, 10, 30, 20}, an element at {40,
            // 12, 60, 18} is level at distance 50 - 29 = 21. One at {32, 20, 36, 24} is not level
            // and scores 5 + 7 = 12, yet the first wins. On a tie the strict comparison keeps the
            // one earlier in the tree.
            if (best == 0 || (level && !bestLevel) || (level == bestLevel && distance < bestDistance)) {
                best = static_cast<LONG>(i + 1);
                bestLevel = level;
                bestDistance = distance;
            }
        }
        return best;
    }

    // On success `node` points into `view`, so the caller has to keep the view in a local for as
    // long as it uses the node. On failure `node` is left as it was.
    static HRESULT Resolve(const std::optional<View>& view, VARIANT child, const AccessibleNode*& node) {
        if (!view) return CO_E_OBJNOTCONNECTED;
        if (child.vt != VT_I4) return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF) {
            node = &view->Window;
            return S_OK;
        }
        // With 3 children, 3 gives Children[2], while 4 and -1 are refused. The test for less than
        // 1 comes first, because a negative number cast to size_t would become huge.
        if (child.lVal < 1 || static_cast<std::size_t>(child.lVal) > view->Children.size()) return E_INVALIDARG;
        node = &view->Children[static_cast<std::size_t>(child.lVal - 1)];
        return S_OK;
    }
    // Shared by the calls that return a string. The result is nulled before the lookup, so a
    // client never finds a stray pointer after a failure; an empty field gives S_FALSE and null
    // instead of an empty BSTR.
    template <typename Field>
    HRESULT Read(VARIANT child, BSTR* text, Field field) {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        const AccessibleNode* node = nullptr;
        const auto view = state_->ViewOf(window_);
        const HRESULT found = Resolve(view, child, node);
        if (found != S_OK) return found;
        const std::string value = field(*node);
        if (value.empty()) return S_FALSE;
        *text = state_->Text(value);
        return S_OK;
    }
    template <typename Field>
    HRESULT Number(VARIANT child, VARIANT* result, Field field) {
        if (result == nullptr) return E_POINTER;
        // Marked empty before the lookup, so that a failing call still leaves a VARIANT the client
        // can read and clear.
        result->vt = VT_EMPTY;
        const AccessibleNode* node = nullptr;
        const auto view = state_->ViewOf(window_);
        const HRESULT found = Resolve(view, child, node);
        if (found != S_OK) return found;
        result->vt = VT_I4;
        result->lVal = field(*node);
        return S_OK;
    }
    static HRESULT Nothing(BSTR* text) {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        return S_FALSE;
    }
    // The child that has `state`, if any.
    HRESULT Which(VARIANT* result, unsigned state) {
        if (result == nullptr) return E_POINTER;
        result->vt = VT_EMPTY;
        const auto view = state_->ViewOf(window_);
        if (!view) return CO_E_OBJNOTCONNECTED;
        // Stops at the first match, so with several children in that state the lowest number is
        // reported.
        for (std::size_t i = 0; i < view->Children.size(); ++i)
            if (view->Children[i].States & state) {
                result->vt = VT_I4;
                result->lVal = static_cast<LONG>(i + 1);
                return S_OK;
            }
        return S_FALSE;
    }

    std::shared_ptr<MsaaBridge::State> state_;
    // An id and not a pointer to a node: the window may close while a client still holds this
    // object, and ViewOf then simply finds nothing.
    std::uint32_t window_;
    // Starts at 1 for the creator's own reference, which GetObject gives up once the system has
    // the object.
    std::atomic<ULONG> references_{1};
};

}  // namespace

MsaaBridge::MsaaBridge(platform::AccessibleContent& content, std::function<HWND(std::uint32_t)> handleOf,
                       std::function<void()> gone)
    : state_(std::make_shared<State>()), gone_(std::move(gone)) {
    state_->Content = &content;
    state_->HandleOf = std::move(handleOf);
}

MsaaBridge::~MsaaBridge() {
    // Objects still held by clients share this State. With Content null, ViewOf returns nothing
    // and so no longer reaches into content that may be gone.
    state_->Content = nullptr;
    if (gone_) gone_();
}

bool MsaaBridge::Serving() const { return state_->Asked; }

std::optional<LRESULT> MsaaBridge::GetObject(std::uint32_t window, WPARAM wParam, LPARAM lParam) {
    // Only the low 32 bits are compared, because a 64-bit lParam may or may not be sign-extended.
    // OBJID_CLIENT is -4, and both 0x00000000FFFFFFFC and 0xFFFFFFFFFFFFFFFC become -4 when cast
    // to LONG.
    if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT)) return std::nullopt;
    // In either case the caller falls back to DefWindowProcW, and Asked stays as it was.
    if (!state_->Loaded.Load() || !state_->ViewOf(window)) return std::nullopt;
    state_->Asked = true;
    auto* object = new WindowAccessible(state_, window);
    const LRESULT result = state_->Loaded.LresultFromObject(__uuidof(IAccessible), wParam, object);
    // Drops the creator's reference. The object lives on only through the references the system
    // and the client hold; if the system took none, it is deleted here.
    object->Release();
    return result;
}

// Finds the window that `id` belongs to, as its own node or as a direct child, and raises the
// event there. An id found in neither place raises nothing.
void MsaaBridge::Notify(DWORD event, AccessibleId id) {
    if (!state_->Asked || state_->Content == nullptr) return;
    const std::vector<AccessibleNode> nodes = state_->Content->Nodes();
    for (const AccessibleNode& window : nodes) {
        if (window.Parent != 0 || window.Id == 0) continue;
        // 0 is CHILDID_SELF, which is right when `id` is the window's own node.
        LONG child = 0;
        if (window.Id != id) {
            const auto at = std::find(window.Children.begin(), window.Children.end(), id);
            if (at == window.Children.end()) continue;
            // Clients count from 1: with Children 7, 9, 12 the id 9 is at offset 1 and is sent as
            // child 2. A client puts this number back into the object's calls, so it has to agree
            // with the order ViewOf builds.
            child = static_cast<LONG>(at - window.Children.begin() + 1);
        }
        // The event carries only the handle, OBJID_CLIENT and the child number; a client that
        // wants more sends WM_GETOBJECT, which leads back to GetObject.
        if (const HWND handle = state_->HandleOf(window.Window)) NotifyWinEvent(event, handle, OBJID_CLIENT, child);
        return;
    }
}

void MsaaBridge::NameChanged(AccessibleId id) { Notify(EVENT_OBJECT_NAMECHANGE, id); }
void MsaaBridge::FocusChanged(AccessibleId id) { Notify(EVENT_OBJECT_FOCUS, id); }
void MsaaBridge::SelectionChanged(AccessibleId id) { Notify(EVENT_OBJECT_SELECTION, id); }
void MsaaBridge::WindowOpened(AccessibleId id) { Notify(EVENT_SYSTEM_ALERT, id); }
void MsaaBridge::ChildrenChanged(AccessibleId parent) {
    // Id 0 is the level above the windows, with no window handle to raise an event on.
    if (parent != 0) Notify(EVENT_OBJECT_REORDER, parent);
}

}  // namespace toolkit::win32
