#include "toolkit/form.h"

namespace toolkit {

// Our own SetWindowRgn adopts the region through the form itself.
platform::HWND Form::Handle() { return this; }

}  // namespace toolkit
