// A screen reader's view of Vespra's windows through MSAA, as Windows'
// readers take it: AccessibleObjectFromWindow(OBJID_CLIENT) on each of the
// program's visible windows, their simple elements walked and printed, one a
// line, and a button pressed by accDoDefaultAction. Runs the commands given:
//
//   tree           print every window and its elements: role, name, value, states
//   press NAME     press the showing element named NAME
//   wait NAME      wait until a showing element named NAME is there
//   gone NAME      wait until no showing element named NAME is left
//   walk           go through each window's elements by accNavigate, first to
//                  last and back, and up to its window object; print what was met
//   beside NAME DIR  print the element accNavigate finds on side DIR (up,
//                  down, left, right) of the showing element named NAME
//
// Each wait gives up after ten seconds with status 1.
#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
    if (text == nullptr) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

std::string Take(BSTR text) {
    const std::string out = Utf8(text);
    SysFreeString(text);
    return out;
}

VARIANT Child(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::string RoleName(LONG role) {
    switch (role) {
    case ROLE_SYSTEM_CLIENT: return "client";
    case ROLE_SYSTEM_ALERT: return "alert";
    case ROLE_SYSTEM_TOOLTIP: return "tooltip";
    case ROLE_SYSTEM_STATICTEXT: return "statictext";
    case ROLE_SYSTEM_PUSHBUTTON: return "pushbutton";
    case ROLE_SYSTEM_TEXT: return "text";
    default: return "other " + std::to_string(role);
    }
}

struct Element {
    IAccessible* Window;
    LONG Id;
    std::string Line;
    std::string Name;
    bool Showing;
};

BOOL CALLBACK Collect(HWND window, LPARAM list) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (IsWindowVisible(window) && std::wstring(className) == L"VespraWindow")
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

std::string Describe(IAccessible* object, LONG id) {
    BSTR name = nullptr, value = nullptr, action = nullptr;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    const VARIANT child = Child(id);
    object->get_accName(child, &name);
    object->get_accValue(child, &value);
    object->get_accRole(child, &role);
    object->get_accState(child, &state);
    object->get_accDefaultAction(child, &action);
    std::string line = RoleName(role.lVal) + " \"" + Take(name) + "\"";
    const std::string shown = Take(value);
    if (!shown.empty()) line += " value=" + shown;
    line += " [";
    const struct {
        LONG Flag;
        const char* Name;
    } states[] = {{STATE_SYSTEM_INVISIBLE, "invisible"}, {STATE_SYSTEM_OFFSCREEN, "offscreen"},
                  {STATE_SYSTEM_UNAVAILABLE, "unavailable"}, {STATE_SYSTEM_SELECTED, "selected"},
                  {STATE_SYSTEM_FOCUSED, "focused"}};
    std::string flags;
    for (const auto& s : states)
        if (state.lVal & s.Flag) {
            if (!flags.empty()) flags += ' ';
            flags += s.Name;
        }
    line += flags + "]";
    const std::string press = Take(action);
    if (!press.empty()) line += " action=" + press;
    return line;
}

// Every element of every window, the windows first.
std::vector<Element> Elements() {
    std::vector<HWND> windows;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
    std::vector<Element> elements;
    for (HWND window : windows) {
        IAccessible* object = nullptr;
        if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                              reinterpret_cast<void**>(&object))) ||
            object == nullptr)
            continue;
        LONG count = 0;
        object->get_accChildCount(&count);
        for (LONG id = 0; id <= count; ++id) {
            BSTR name = nullptr;
            object->get_accName(Child(id), &name);
            VARIANT state;
            VariantInit(&state);
            object->get_accState(Child(id), &state);
            const bool showing = !(state.lVal & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN));
            object->AddRef();
            std::string line(id == 0 ? 0 : 2, ' ');
            line += Describe(object, id);
            elements.push_back({object, id, line, Take(name), showing});
        }
        object->Release();
    }
    return elements;
}

void Free(std::vector<Element>& elements) {
    for (Element& e : elements) e.Window->Release();
    elements.clear();
}

// Pumps messages while it waits, as a reader's thread would.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(50);
    }
    return false;
}

bool HasShowing(const std::string& name) {
    std::vector<Element> elements = Elements();
    bool found = false;
    for (const Element& e : elements) found = found || (e.Showing && e.Name == name);
    Free(elements);
    return found;
}

// Where accNavigate leads from `from`: an element's id, or 0 for none.
LONG Navigate(IAccessible* object, LONG direction, LONG from) {
    VARIANT end;
    VariantInit(&end);
    if (object->accNavigate(direction, Child(from), &end) != S_OK || end.vt != VT_I4) return 0;
    return end.lVal;
}

std::string Order(const std::vector<LONG>& met, const std::vector<LONG>& inOrder) {
    if (met == inOrder) return "in order";
    std::string out = "as";
    for (const LONG id : met) out.append(" ").append(std::to_string(id));
    return out;
}

// Each window's elements as accNavigate goes through them, against the
// order accChild numbers them in, and whether it has a parent.
void Walk() {
    std::vector<Element> elements = Elements();
    for (const Element& self : elements) {
        if (self.Id != 0) continue;
        LONG count = 0;
        self.Window->get_accChildCount(&count);
        std::vector<LONG> forward, backward, inOrder;
        for (LONG id = Navigate(self.Window, NAVDIR_FIRSTCHILD, 0); id != 0 && forward.size() <= static_cast<std::size_t>(count);
             id = Navigate(self.Window, NAVDIR_NEXT, id))
            forward.push_back(id);
        for (LONG id = Navigate(self.Window, NAVDIR_LASTCHILD, 0); id != 0 && backward.size() <= static_cast<std::size_t>(count);
             id = Navigate(self.Window, NAVDIR_PREVIOUS, id))
            backward.insert(backward.begin(), id);
        for (LONG id = 1; id <= count; ++id) inOrder.push_back(id);
        // Wine's window object answers nothing but its interfaces; that
        // there is one above the client area is what can be read there.
        IDispatch* parent = nullptr;
        IAccessible* above = nullptr;
        const bool hasParent = self.Window->get_accParent(&parent) == S_OK && parent != nullptr &&
                               SUCCEEDED(parent->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&above)));
        if (above != nullptr) above->Release();
        if (parent != nullptr) parent->Release();
        std::printf("walk \"%s\": %ld elements, forward %s, back %s, %s\n", self.Name.c_str(),
                    static_cast<long>(count), Order(forward, inOrder).c_str(), Order(backward, inOrder).c_str(),
                    hasParent ? "a window object above" : "nothing above");
    }
    Free(elements);
}

// The name of the element on side `direction` of the showing one named `name`.
std::string Beside(const std::string& name, LONG direction) {
    std::vector<Element> elements = Elements();
    std::string found = "none";
    for (const Element& e : elements) {
        if (!e.Showing || e.Name != name || e.Id == 0) continue;
        const LONG to = Navigate(e.Window, direction, e.Id);
        for (const Element& other : elements)
            if (to != 0 && other.Window == e.Window && other.Id == to) found = other.Name;
        break;
    }
    Free(elements);
    return found;
}

}  // namespace

int main() {
    // The names are Russian: the arguments are read as the system's UTF-16.
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> argv;
    for (int i = 0; i < argc; ++i) argv.push_back(Utf8(wide[i]));
    LocalFree(wide);
    CoInitialize(nullptr);
    int status = 0;
    for (int i = 1; i < argc && status == 0; ++i) {
        const std::string command = argv[i];
        if (command == "tree") {
            std::vector<Element> elements = Elements();
            for (const Element& e : elements) std::printf("%s\n", e.Line.c_str());
            Free(elements);
        } else if (command == "walk") {
            Walk();
        } else if (command == "beside" && i + 2 < argc) {
            const std::string name = argv[++i], side = argv[++i];
            const LONG direction = side == "up"     ? NAVDIR_UP
                                   : side == "down" ? NAVDIR_DOWN
                                   : side == "left" ? NAVDIR_LEFT
                                                    : NAVDIR_RIGHT;
            std::printf("beside %s %s -> %s\n", name.c_str(), side.c_str(), Beside(name, direction).c_str());
        } else if ((command == "press" || command == "wait" || command == "gone") && i + 1 < argc) {
            const std::string name = argv[++i];
            const bool present = command != "gone";
            if (!WaitFor([&] { return HasShowing(name) == present; })) {
                std::printf("%s: %s\n", present ? "not found" : "still there", name.c_str());
                status = 1;
                break;
            }
            if (command == "press") {
                std::vector<Element> elements = Elements();
                for (const Element& e : elements)
                    if (e.Showing && e.Name == name) {
                        const HRESULT result = e.Window->accDoDefaultAction(Child(e.Id));
                        std::printf("press %s -> %s\n", name.c_str(), SUCCEEDED(result) ? "done" : "refused");
                        break;
                    }
                Free(elements);
            } else {
                std::printf("%s %s\n", command.c_str(), name.c_str());
            }
        } else {
            std::printf("unknown command %s\n", command.c_str());
            status = 2;
        }
        std::fflush(stdout);
    }
    CoUninitialize();
    return status;
}
