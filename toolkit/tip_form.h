#pragma once

#include <string>

#include "toolkit/form.h"
#include "toolkit/label.h"

namespace toolkit {

// The small framed window a tip shows in: a form of kind Tooltip holding one
// label, just big enough for its text, placed with its top-left at `place`.
class TipForm : public Form {
public:
    TipForm(Application& application, const Form& owner, Point place, const std::string& text);

    Label Text;

protected:
    void PaintBackground(Canvas& canvas) const override;
};

}  // namespace toolkit
