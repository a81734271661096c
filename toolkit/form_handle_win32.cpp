#include "toolkit/application.h"
#include "toolkit/form.h"

namespace toolkit {

// The real window where the backend has one, so that SetWindowRgn is the
// system's; a stand-in for the headless backend.
platform::HWND Form::Handle() {
    if (void* native = application_.Native().NativeHandle(id_)) return static_cast<platform::HWND>(native);
    return platform::StandInHandle(*this);
}

}  // namespace toolkit
