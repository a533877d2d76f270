// The parts that the program's forms make alike.
#pragma once

#include "vcl/Forms.h"

namespace zarp {

// A push button of the form's font at left, top (25 pixels high, as
// designed at the form's PixelsPerInch), named and placed in the tab order.
vcl::TButton* AddButton(vcl::TForm& form, const char* name, int left, int top, int width, const char* caption,
                        int tabOrder, vcl::TNotifyEvent onClick);

// The forms' OK button: Button1, 75 wide, first in the tab order.
vcl::TButton* AddOkButton(vcl::TForm& form, int left, int top, vcl::TNotifyEvent onClick);

}  // namespace zarp
