// A screen reader's view of Vespra's windows through MSAA, as Windows'
// readers take it: AccessibleObjectFromWindow(OBJID_CLIENT) on each of the
// program's visible windows, their simple elements walked and printed, one a
// line, and a button pressed by accDoDefaultAction. Runs the commands given:
//
//   tree           print every window and its elements: role, name, value, states
//   press NAME     press the showing element named NAME
//   wait NAME      wait until a showing element named NAME is there
//   gone NAME      wait until no showing element named NAME is left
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

const char* RoleName(LONG role) {
    switch (role) {
    case ROLE_SYSTEM_CLIENT: return "client";
    case ROLE_SYSTEM_ALERT: return "alert";
    case ROLE_SYSTEM_TOOLTIP: return "tooltip";
    case ROLE_SYSTEM_STATICTEXT: return "statictext";
    case ROLE_SYSTEM_PUSHBUTTON: return "pushbutton";
    case ROLE_SYSTEM_TEXT: return "text";
    default: return "other";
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
    std::string line = std::string(RoleName(role.lVal)) + " \"" + Take(name) + "\"";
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
