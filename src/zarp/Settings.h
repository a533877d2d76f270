// The settings dialog: shows the two stored numbers in edit boxes, the
// pictures' folder in a row below them and whether the show takes every
// monitor in a row of its own, and stores them (the numbers clamped to
// their bounds) when the dialog is destroyed.
#pragma once

#include <string>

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
    vcl::TLabel* Label7;      // "Pictures:"
    vcl::TPathLabel* Label8;  // the folder, or that the installed slides are shown
    vcl::TButton* Button2;    // "Browse...": the platform's folder chooser
    vcl::TButton* Button3;    // "Installed slides": back to them
    vcl::TCheckBox* CheckBox1;  // "Every monitor"

    void Button1Click(vcl::TObject* sender);
    void FormActivate(vcl::TObject* sender);
    void FormDestroy(vcl::TObject* sender);
    void Edit2Click(vcl::TObject* sender);
    void Edit1Click(vcl::TObject* sender);
    void Button2Click(vcl::TObject* sender);
    void Button3Click(vcl::TObject* sender);

private:
    void ShowFolder(const std::string& folder);
    void SaveFolder(vcl::TRegistry& registry) const;
    void ShowMonitors(vcl::TRegistry& registry);
    void SaveMonitors(vcl::TRegistry& registry) const;

    // The folder the row shows, "" for the installed slides; and whether
    // the user chose in this dialog (only a choice deletes a stored folder).
    std::string pictureFolder_;
    bool folderChosen_ = false;
    // Whether the key held a monitors value when the dialog read it.
    bool monitorsStored_ = false;
};

extern TForm3* Form3;

// The settings key as the latest activation opened it; null before the
// first activation and after the dialog has saved.
extern vcl::TRegistry* DialogRegistry;

// What the row shows for the installed slides, and the chooser's title.
constexpr const char* InstalledSlidesText = "the installed slides";
constexpr const char* ChooserTitle = "Choose a folder of pictures";
constexpr const char* EveryMonitorText = "Every monitor";

// Unit start-up: every variable empty.
void Initialization();

}  // namespace Settings
