// The settings dialog: shows the two stored settings in edit boxes and
// stores them, clamped to their bounds, when the dialog is destroyed.
#pragma once

#include "vcl/Forms.h"
#include "vcl/Registry.h"

namespace Settings {

class TForm3 : public vcl::TForm {
public:
    explicit TForm3(vcl::TApplication* owner);

    vcl::TButton* Button1;
    vcl::TLabel* Label2;
    vcl::TLabel* Label1;
    vcl::TEdit* Edit1;
    vcl::TLabel* Label3;
    vcl::TLabel* Label4;
    vcl::TEdit* Edit2;
    vcl::TLabel* Label5;
    vcl::TLabel* Label6;

    void Button1Click(vcl::TObject* sender);
    void FormActivate(vcl::TObject* sender);
    void FormDestroy(vcl::TObject* sender);
    void Edit2Click(vcl::TObject* sender);
    void Edit1Click(vcl::TObject* sender);
};

extern TForm3* Form3;

// The settings key as the latest activation opened it; null before the
// first activation and after the dialog has saved.
extern vcl::TRegistry* DialogRegistry;

// Unit start-up: every variable empty.
void Initialization();

}  // namespace Settings
