/*
 * Makes and sets up push buttons for the forms, the OK button being a fixed case of the general
 * one.
 */
#include "zarp/FormParts.h"

#include <utility>

namespace zarp {

vcl::TButton* AddButton(vcl::TForm& form, const char* name, int left, int top, int width, const char* caption,
                        int tabOrder, vcl::TNotifyEvent onClick) {
    auto* button = form.Add<vcl::TButton>();
    button->Name = name;
    button->SetBounds(left, top, width, 25);
    button->SetCaption(caption);
    // Takes the font as it is now, so the form's own must be set before.
    button->Font = form.Font;
    button->TabOrder = tabOrder;
    button->OnClick = std::move(onClick);
    return button;
}

vcl::TButton* AddOkButton(vcl::TForm& form, int left, int top, vcl::TNotifyEvent onClick) {
    return AddButton(form, "Button1", left, top, 75, "OK", 0, std::move(onClick));
}

}  // namespace zarp
