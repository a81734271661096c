#include "toolkit/form.h"

namespace toolkit {

// The system's region reaches the window through the form, which shows it at
// the window's DPI like every other pixel (SetWindowRgn reads it back).
platform::HWND Form::Handle() { return platform::StandInHandle(*this); }

}  // namespace toolkit
