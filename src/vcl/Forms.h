// Forms, controls, the timer and the application object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/Windowing.h"
#include "vcl/Graphics.h"

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class TForm;

class TComponent : public TObject {
public:
    std::string Name;
};

class TControl : public TComponent {
public:
    explicit TControl(TForm* parent);
    TForm* Parent() const { return parent_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    // In the form's current pixels.
    void SetBounds(int left, int top, int width, int height);
    // Puts the control (and a font of its own) at its design times
    // ppi / the form's PixelsPerInch: a form does so when it meets another
    // DPI than the one it was designed at. Each time from the design, so
    // that moves between monitors add up no rounding.
    virtual void ScaleTo(int ppi);
    bool Contains(int x, int y) const { return x >= left_ && y >= top_ && x < left_ + width_ && y < top_ + height_; }

    TNotifyEvent OnClick;
    TMouseMoveEvent OnMouseMove;

    virtual void Loaded() {}  // the parent's window exists

protected:
    void Changed();  // repaint the parent
    virtual void BoundsChanged() { Changed(); }
    int ParentPPI() const;
    int DesignPPI() const;

private:
    void Place(int left, int top, int width, int height);

    TForm* parent_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    struct Bounds {
        int left = 0, top = 0, width = 0, height = 0;
    } design_;  // at the form's PixelsPerInch
};

// A font as designed and as scaled to the form's current DPI: the font
// the control has when it is first scaled counts as its design.
class TScaledFont {
public:
    void ScaleTo(TFont& font, int ppi, int designPPI);

private:
    bool taken_ = false;
    int designHeight_ = 0;
};

// A control with no window of its own; its parent paints it and routes
// mouse input to it.
class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    virtual void Paint(TCanvas& canvas) = 0;  // canvas in parent coordinates
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TForm* parent);
    TPicture Picture;
    bool Stretch = false;
    bool IncrementalDisplay = false;
    // The part of the form it is drawn in, clipped to it, as on a screen of
    // that size at its top-left corner; none: the whole form. Its bounds
    // stay in the form's coordinates.
    std::optional<TRect> Area;
    void Paint(TCanvas& canvas) override;
    // What its paint would cover wholly: a stretched picture's bounds,
    // within its area; none when it draws nothing or not that for sure.
    std::optional<TRect> Covers() const;
    // Paints it where the background was left unfilled under its cover:
    // a picture that draws nothing, or raises, leaves the cover filled.
    void PaintOver(TCanvas& canvas, const TRect& cover, TColor background);

private:
    // False when it drew nothing.
    bool PaintOn(TCanvas& canvas, int x, int y);
    bool PaintClipped(TCanvas& canvas);
};

class TLabel : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    std::string Caption;
    TFont Font;
    TColor Color = clBtnFace;
    void Paint(TCanvas& canvas) override;
    void ScaleTo(int ppi) override;

private:
    TScaledFont fontDesign_;
};

// A control with a native window (edit box, push button, check box).
class TWinControl : public TControl, public ControlClient {
public:
    TWinControl(TForm* parent, ControlKind kind);
    HWND Handle() const { return handle_; }
    int TabOrder = 0;
    TFont Font;
    void Loaded() override;
    void Clicked() override;
    void ScaleTo(int ppi) override;

protected:
    void BoundsChanged() override;
    std::string text_;  // kept until the window exists
    HWND handle_ = 0;

private:
    ControlKind kind_;
    TScaledFont fontDesign_;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TForm* parent) : TWinControl(parent, ControlKind::Edit) {}
    std::string Text() const;
    void SetText(const std::string& text);
};

class TButton : public TWinControl {
public:
    explicit TButton(TForm* parent) : TWinControl(parent, ControlKind::Button) {}
    std::string Caption() const { return text_; }
    void SetCaption(const std::string& caption) { text_ = caption; }
};

// A line of text naming a path, a native control on the form's colour: a
// path too long for it shows shortened in the middle, both ends in sight.
class TPathLabel : public TWinControl {
public:
    explicit TPathLabel(TForm* parent) : TWinControl(parent, ControlKind::PathLabel) {}
    std::string Caption() const { return text_; }
    void SetCaption(const std::string& caption);
};

// A box the user checks and clears, with its caption beside it.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TForm* parent) : TWinControl(parent, ControlKind::CheckBox) {}
    std::string Caption() const { return text_; }
    void SetCaption(const std::string& caption) { text_ = caption; }
    bool Checked() const;
    void SetChecked(bool checked);
    void Loaded() override;

private:
    bool checked_ = false;  // kept until the window exists
};

class TTimer : public TComponent, public TimerClient {
public:
    explicit TTimer(TForm* owner);
    ~TTimer() override;
    uint32_t Interval() const { return interval_; }
    // A new value restarts the timer; the same value changes nothing; 0 stops it.
    void SetInterval(uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    TNotifyEvent OnTimer;
    void Loaded();
    void Tick() override;

private:
    void Update();
    uint32_t interval_ = 1000;
    bool enabled_ = true;
    bool loaded_ = false;
    bool running_ = false;
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition { poDesigned, poScreenCenter };

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
    bool PassToDefault = false;  // set by the inherited handling
};

class TApplication;

class TForm : public TComponent, public WindowClient {
public:
    explicit TForm(TApplication* owner);
    ~TForm() override;

    // Design-time properties, set by the form's constructor.
    std::string Caption;
    TFormBorderStyle BorderStyle = bsSizeable;
    TWindowState WindowState = wsNormal;
    TPosition Position = poDesigned;
    bool Visible = false;
    int DesignLeft = 0, DesignTop = 0;
    int ClientWidth = 0, ClientHeight = 0;
    int OuterWidth = 0, OuterHeight = 0;  // when set, the frame is included
    TFont Font;
    // Sizes, positions and fonts are designed at PixelsPerInch; a scaled
    // form multiplies them by the screen's DPI / PixelsPerInch when it is
    // made, and again when its window moves to a monitor of another DPI.
    bool Scaled = true;
    int PixelsPerInch = 96;
    int CurrentPPI() const { return currentPPI_; }
    // A length of the design in the form's current pixels.
    int ScaleValue(int designed) const;

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width);
    void SetHeight(int height);

    TNotifyEvent OnCreate, OnActivate, OnPaint, OnClick, OnDestroy;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TCloseEvent OnClose;

    HWND Handle() const { return handle_; }
    TCanvas& Canvas();  // the window's own surface
    void Show();
    void Hide();
    void Close();
    void Invalidate();

    // Creates the window and controls, runs OnCreate, shows if Visible.
    void Loaded();
    // Hides the window and runs OnDestroy (errors reported), then frees it.
    void Destroying();

    // WM_SYSCOMMAND; the inherited handling passes it to the system.
    virtual void WMSysCommand(TMessage& message);

    // Makes a component owned by this form (controls add themselves to it).
    template <class T>
    T* Add() {
        auto component = std::make_unique<T>(this);
        T* raw = component.get();
        components_.push_back(std::move(component));
        return raw;
    }
    void AddControl(TControl* control) { controls_.push_back(control); }
    void AddTimer(TTimer* timer) { timers_.push_back(timer); }

    // WindowClient
    void Paint(Surface& client) override;
    void Activate() override;
    void MouseMove(int x, int y, TShiftState shift) override;
    void MouseDown(int x, int y, TShiftState shift) override;
    void MouseUp(int x, int y, TShiftState shift) override;
    void KeyDown(uint16_t key, TShiftState shift) override;
    bool SysCommand(uint32_t command, intptr_t& result) override;
    void CloseRequest() override;
    bool DpiChanged(int dpi, const TRect& suggested) override;

private:
    struct Covering {
        TImage* image;
        TRect cover;
    };
    std::vector<Covering> Coverings() const;
    TGraphicControl* ControlAt(int x, int y);
    void ScaleTo(int ppi);

    TColor color_ = clBtnFace;
    int width_ = 0, height_ = 0;
    int currentPPI_ = 96;
    TScaledFont fontDesign_;
    HWND handle_ = 0;
    std::unique_ptr<TCanvas> canvas_;
    std::vector<std::unique_ptr<TComponent>> components_;
    std::vector<TControl*> controls_;
    std::vector<TTimer*> timers_;
    TGraphicControl* pressed_ = nullptr;
    bool pressedOnForm_ = false;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize() {}
    template <class T>
    void CreateForm(T*& reference) {
        auto form = std::make_unique<T>(this);
        reference = form.get();
        Adopt(std::move(form));
    }
    void Run();
    void Terminate();
    void ProcessMessages();
    bool Terminated() const { return terminated_; }
    std::string ExeName() const;
    // What the installer test searches for "EXE" and "exe": ExeName, or the
    // part of it that the platform says (SystemServices::InstallerTestText).
    std::string InstallerTestText() const;
    std::string Title() const;
    TForm* MainForm() const { return mainForm_; }

    // Runs an event handler; an exception that leaves it gets the default
    // report and the program goes on.
    void Dispatch(const std::function<void()>& handler);
    void ShowException(const std::exception& e);
    // Destroys every form, last created first (the end of the process).
    void DestroyForms();

private:
    void Adopt(std::unique_ptr<TForm> form);

    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool mainLoopEnded_ = false;  // Run has returned; the next form takes over
    bool terminated_ = false;
    bool shutdownRegistered_ = false;
};

// The one application object of the process.
extern TApplication* Application;

// Makes a fresh application object (process start-up).
void InitApplication();
// Drops the application object without running any handler.
void DiscardApplication();

}  // namespace vcl
