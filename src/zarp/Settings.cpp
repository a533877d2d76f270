#include "zarp/Settings.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"
#include "vcl/System.h"
#include "zarp/FormParts.h"
#include "zarp/Locations.h"

namespace Settings {

TForm3* Form3 = nullptr;
vcl::TRegistry* DialogRegistry = nullptr;

namespace {

const vcl::TFont LargeLabelFont{"MS Sans Serif", -24, vcl::clBlack};
const vcl::TFont EditFont{"MS Sans Serif", -16, vcl::clBlack};

// Every activation opens the key through a new registry object and only a
// completed save frees one; the others stay open until the process ends,
// when the unit's finalization frees them. The list itself is never
// destroyed with the program's statics: closing a key needs the platform,
// which may be gone by then.
std::vector<std::unique_ptr<vcl::TRegistry>>& OpenRegistries() {
    static auto* registries = new std::vector<std::unique_ptr<vcl::TRegistry>>;
    return *registries;
}

vcl::TRegistry* NewRegistry() {
    OpenRegistries().push_back(std::make_unique<vcl::TRegistry>());
    return OpenRegistries().back().get();
}

void Finalization() { OpenRegistries().clear(); }

void FreeRegistry(vcl::TRegistry* registry) {
    std::erase_if(OpenRegistries(), [registry](const auto& owned) { return owned.get() == registry; });
}

vcl::TLabel* AddLabel(vcl::TForm& form, const char* name, int left, int top, int width, int height,
                      const char* caption, const vcl::TFont& font) {
    auto* label = form.Add<vcl::TLabel>();
    label->Name = name;
    label->SetBounds(left, top, width, height);
    label->Caption = caption;
    label->Font = font;
    label->Color = vcl::clWhite;
    return label;
}

vcl::TEdit* AddEdit(vcl::TForm& form, const char* name, int left, int top, int width, const char* text,
                    int tabOrder) {
    auto* edit = form.Add<vcl::TEdit>();
    edit->Name = name;
    edit->SetBounds(left, top, width, 28);
    edit->SetText(text);
    edit->Font = EditFont;
    edit->TabOrder = tabOrder;
    return edit;
}

vcl::TPathLabel* AddPathLabel(vcl::TForm& form, const char* name, int left, int top, int width, int height) {
    auto* label = form.Add<vcl::TPathLabel>();
    label->Name = name;
    label->SetBounds(left, top, width, height);
    label->Font = form.Font;
    return label;
}

vcl::TCheckBox* AddCheckBox(vcl::TForm& form, const char* name, int left, int top, int width, const char* caption,
                            int tabOrder) {
    auto* box = form.Add<vcl::TCheckBox>();
    box->Name = name;
    box->SetBounds(left, top, width, 17);
    box->SetCaption(caption);
    box->Font = form.Font;
    box->TabOrder = tabOrder;
    return box;
}

// Brings the box's number within low..high; the box is rewritten only where
// a bound applies. A box that holds no number raises the conversion error.
void ClampBox(vcl::TEdit& box, int32_t low, int32_t high) {
    if (rtl::StrToInt(box.Text()) < low) box.SetText(rtl::IntToStr(low));
    if (rtl::StrToInt(box.Text()) > high) box.SetText(rtl::IntToStr(high));
}

}  // namespace

TForm3::TForm3(vcl::TApplication* owner) : TForm(owner) {
    Caption = "Settings";
    OuterWidth = 287;
    OuterHeight = 300;  // 211 for the numbers, 64 for the pictures' row, 25 for the monitors'
    BorderStyle = vcl::bsSizeable;
    SetColor(vcl::clWhite);
    Position = vcl::poScreenCenter;
    DesignLeft = 457;
    DesignTop = 257;
    Font = vcl::TFont{"MS Sans Serif", -11, vcl::clWindowText};

    Button1 = zarp::AddOkButton(*this, 104, 152, [this](vcl::TObject* s) { Button1Click(s); });

    Label2 = AddLabel(*this, "Label2", 16, 8, 83, 29, "Interval:", LargeLabelFont);
    Label1 = AddLabel(*this, "Label1", 158, 48, 111, 13, "(min 3 max 60 seconds)", Font);
    Edit1 = AddEdit(*this, "Edit1", 109, 8, 28, "10", 1);
    Edit1->OnClick = [this](vcl::TObject* s) { Edit1Click(s); };
    Label3 = AddLabel(*this, "Label3", 16, 80, 67, 29, "Scale:", LargeLabelFont);
    Label4 = AddLabel(*this, "Label4", 158, 120, 96, 13, "(min 50% max 100%)", Font);
    Edit2 = AddEdit(*this, "Edit2", 109, 80, 36, "100", 2);
    Edit2->OnClick = [this](vcl::TObject* s) { Edit2Click(s); };
    Label5 = AddLabel(*this, "Label5", 158, 8, 95, 29, "Seconds", LargeLabelFont);
    Label6 = AddLabel(*this, "Label6", 158, 80, 22, 29, "%", LargeLabelFont);

    Label7 = AddLabel(*this, "Label7", 16, 188, 45, 13, "Pictures:", Font);
    Label8 = AddPathLabel(*this, "Label8", 64, 188, 199, 13);
    Label8->SetCaption(InstalledSlidesText);
    Button2 = zarp::AddButton(*this, "Button2", 64, 208, 75, "Browse...", 3,
                              [this](vcl::TObject* s) { Button2Click(s); });
    Button3 = zarp::AddButton(*this, "Button3", 147, 208, 100, "Installed slides", 4,
                              [this](vcl::TObject* s) { Button3Click(s); });

    CheckBox1 = AddCheckBox(*this, "CheckBox1", 16, 241, 97, EveryMonitorText, 5);

    OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
    OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
}

void TForm3::FormActivate(vcl::TObject*) {
    DialogRegistry = NewRegistry();
    if (DialogRegistry->OpenKey(zarp::SettingsKey, false)) {
        Edit1->SetText(rtl::IntToStr(DialogRegistry->ReadInteger(zarp::DelayValueName)));
        Edit2->SetText(rtl::IntToStr(DialogRegistry->ReadInteger(zarp::ScalingValueName)));
        ShowMonitors(*DialogRegistry);
        ShowFolder(zarp::ReadPictureFolder(*DialogRegistry));
        folderChosen_ = false;
    } else {
        DialogRegistry->OpenKey(zarp::SettingsKey, true);
        DialogRegistry->WriteInteger(zarp::DelayValueName, zarp::DefaultDelaySeconds);
        DialogRegistry->WriteInteger(zarp::ScalingValueName, zarp::DefaultScalePercent);
    }
}

void TForm3::ShowFolder(const std::string& folder) {
    pictureFolder_ = folder;
    Label8->SetCaption(folder.empty() ? InstalledSlidesText : folder);
}

// Only a chosen folder is written: with none, the key stays as it was;
// the installed slides chosen again take a stored folder away.
void TForm3::SaveFolder(vcl::TRegistry& registry) const {
    if (!pictureFolder_.empty())
        registry.WriteString(zarp::FolderValueName, pictureFolder_);
    else if (folderChosen_)
        registry.DeleteValue(zarp::FolderValueName);
}

// Checked for a stored 1 alone: any other number, a value of another type
// or none leaves the box clear, without a report.
void TForm3::ShowMonitors(vcl::TRegistry& registry) {
    monitorsStored_ = registry.ValueExists(zarp::MonitorsValueName);
    bool every = false;
    try {
        every = monitorsStored_ && registry.ReadInteger(zarp::MonitorsValueName) == 1;
    } catch (const rtl::ERegistryException&) {
        // not a four-byte dword: clear
    }
    CheckBox1->SetChecked(every);
}

// A key that never held the value keeps it missing while the box stays
// clear, so the stored settings of a show on one monitor stay as they were.
void TForm3::SaveMonitors(vcl::TRegistry& registry) const {
    const bool every = CheckBox1->Checked();
    if (every || monitorsStored_) registry.WriteInteger(zarp::MonitorsValueName, every ? 1 : 0);
}

void TForm3::Edit1Click(vcl::TObject*) { Edit1->SetText(""); }

void TForm3::Edit2Click(vcl::TObject*) { Edit2->SetText(""); }

void TForm3::Button1Click(vcl::TObject*) { vcl::Application->Terminate(); }

void TForm3::Button2Click(vcl::TObject*) {
    std::string folder = pictureFolder_;
    if (!vcl::SelectDirectory(ChooserTitle, folder, *this)) return;
    ShowFolder(folder);
    folderChosen_ = true;
}

void TForm3::Button3Click(vcl::TObject*) {
    ShowFolder("");
    folderChosen_ = true;
}

void TForm3::FormDestroy(vcl::TObject*) {
    // A dialog that never took the focus has no key open yet; what its
    // boxes hold is saved all the same.
    if (!DialogRegistry) {
        DialogRegistry = NewRegistry();
        DialogRegistry->OpenKey(zarp::SettingsKey, true);
    }
    ClampBox(*Edit1, zarp::MinDelaySeconds, zarp::MaxDelaySeconds);
    DialogRegistry->WriteInteger(zarp::DelayValueName, rtl::StrToInt(Edit1->Text()));
    ClampBox(*Edit2, zarp::MinScalePercent, zarp::MaxScalePercent);
    DialogRegistry->WriteInteger(zarp::ScalingValueName, rtl::StrToInt(Edit2->Text()));
    SaveMonitors(*DialogRegistry);
    SaveFolder(*DialogRegistry);
    FreeRegistry(DialogRegistry);
    DialogRegistry = nullptr;
    vcl::Application->Terminate();
}

void Initialization() {
    Form3 = nullptr;
    OpenRegistries().clear();
    vcl::AddFinalization(Finalization);
    DialogRegistry = nullptr;
}

}  // namespace Settings
