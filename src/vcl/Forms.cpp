/*
 * Connects drawn controls, native controls, timers and forms to the window system behind
 * windowing(). A form is built first and gets its window in Loaded, which then loads its controls
 * and timers and runs OnCreate; values set earlier are stored and used there. Window events come
 * back through the form's client methods, and handlers run inside Application->Dispatch, which
 * reports a standard exception instead of letting it reach the message loop. The application owns
 * the forms and frees them last created first.
 */
#include "vcl/Forms.h"

#include <algorithm>
#include <new>

#include "rtl/SysUtils.h"
#include "vcl/AreaSurface.h"
#include "vcl/System.h"
#include "vcl/Windows.h"

namespace vcl {

// Must be set before an event reaches a control, timer or form, since they dispatch through it.
TApplication* Application = nullptr;

// ---- controls

TControl::TControl(TForm* parent) : parent_(parent) {
    // Registration order is paint order: TForm::Paint walks the list forwards, so a later control
    // lies on top.
    if (parent_) parent_->AddControl(this);
}

int TControl::ParentPPI() const { return parent_ ? parent_->CurrentPPI() : 96; }

int TControl::DesignPPI() const { return parent_ ? parent_->PixelsPerInch : 96; }

// Converts the given pixels back to the design, so that a later ScaleTo can start from it. On a
// form designed at 96 and now at 144, a width of 150 is stored as 150 * 96 / 144 = 100 and placed
// as 150.
void TControl::SetBounds(int left, int top, int width, int height) {
    const int current = ParentPPI(), design = DesignPPI();
    design_ = current == design ? Bounds{left, top, width, height}
                                : Bounds{rtl::MulDiv(left, design, current), rtl::MulDiv(top, design, current),
                                         rtl::MulDiv(width, design, current), rtl::MulDiv(height, design, current)};
    Place(left, top, width, height);
}

// Uses Place, not SetBounds, which would overwrite design_ with values worked back from rounded
// ones.
void TControl::ScaleTo(int ppi) {
    const int design = DesignPPI();
    Place(rtl::MulDiv(design_.left, ppi, design), rtl::MulDiv(design_.top, ppi, design),
          rtl::MulDiv(design_.width, ppi, design), rtl::MulDiv(design_.height, ppi, design));
}

void TControl::Place(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // Called after the fields are set, because TWinControl's override reads them to move its
    // native window.
    BoundsChanged();
}

// The first call takes the design height, so the font must hold its designed value by then; a
// Height assigned later lasts until the next scaling. A height of -12 designed at 96 becomes -18
// at 144 and -12 again back at 96.
void TScaledFont::ScaleTo(TFont& font, int ppi, int designPPI) {
    if (!taken_) designHeight_ = font.Height, taken_ = true;
    font.Height = rtl::MulDiv(designHeight_, ppi, designPPI);
}

void TControl::Changed() {
    if (parent_) parent_->Invalidate();
}

TImage::TImage(TForm* parent) : TGraphicControl(parent) {
    Picture.OnChange = [this] { Changed(); };
}

void TImage::Paint(TCanvas& canvas) { PaintClipped(canvas); }

// With an Area, draws on a surface whose origin is the area's top-left corner, so the position is
// shifted: Left 120 in an area starting at 100 draws at x = 20.
bool TImage::PaintClipped(TCanvas& canvas) {
    if (!Area) return PaintOn(canvas, Left(), Top());
    if (!canvas.Handle()) return false;
    AreaSurface area(*canvas.Handle(), *Area);
    TCanvas areaCanvas(&area);
    return PaintOn(areaCanvas, Left() - Area->Left, Top() - Area->Top);
}

std::optional<TRect> TImage::Covers() const {
    if (!Stretch || !Picture.Graphic() || Width() <= 0 || Height() <= 0) return std::nullopt;
    TRect cover = Rect(Left(), Top(), Left() + Width(), Top() + Height());
    if (Area) cover = Intersection(cover, *Area);
    // An image wholly outside its area covers nothing.
    if (cover.Left >= cover.Right || cover.Top >= cover.Bottom) return std::nullopt;
    return cover;
}

// The form has left cover unfilled, so both ways out must paint it: the picture does, or fill()
// when nothing was drawn or drawing raised. The exception then goes on to the Dispatch in
// TForm::Paint.
void TImage::PaintOver(TCanvas& canvas, const TRect& cover, TColor background) {
    auto fill = [&] {
        const TColor brush = canvas.BrushColor;
        canvas.BrushColor = background;
        canvas.FillRect(cover);
        canvas.BrushColor = brush;
    };
    bool drew = false;
    try {
        drew = PaintClipped(canvas);
    } catch (...) {
        fill();
        throw;
    }
    if (!drew) fill();
}

bool TImage::PaintOn(TCanvas& canvas, int x, int y) {
    TGraphic* graphic = Picture.Graphic();
    if (!graphic || Width() <= 0 || Height() <= 0) return false;
    // Stretching hands the full target rectangle to the canvas; the clipping below serves only the
    // one-to-one case.
    if (Stretch) return canvas.StretchDraw(Rect(x, y, x + Width(), y + Height()), *graphic);
    // One to one, cut to the control and to the surface.
    Surface* surface = canvas.Handle();
    if (!surface) return false;
    // 64-bit, so that negating a position or subtracting it from the surface size cannot overflow
    // an int.
    const int64_t left = x, top = y;
    const int64_t x0 = std::max<int64_t>(0, -left), y0 = std::max<int64_t>(0, -top);
    // For a 200 wide control at x = -30, a 150 wide picture and a 100 wide surface, x0 is 30 and
    // x1 is min(200, 150, 130) = 130: columns 30 to 129 go to surface column 0.
    const int64_t x1 = std::min<int64_t>({Width(), graphic->Width(), surface->Width() - left});
    const int64_t y1 = std::min<int64_t>({Height(), graphic->Height(), surface->Height() - top});
    if (x0 >= x1 || y0 >= y1) return false;
    const TRect part{int(x0), int(y0), int(x1), int(y1)};
    const Raster pixels = graphic->RenderPart(graphic->Width(), graphic->Height(), part);
    surface->PutRaster(int(left + x0), int(top + y0), pixels);
    // An encoded picture that has already failed renders as an empty raster without raising, which
    // counts as nothing drawn.
    return !pixels.empty();
}

void TLabel::Paint(TCanvas& canvas) {
    canvas.Font = Font;
    canvas.BrushColor = Color;
    canvas.TextOut(Left(), Top(), Caption);
}

void TLabel::ScaleTo(int ppi) {
    fontDesign_.ScaleTo(Font, ppi, DesignPPI());
    TGraphicControl::ScaleTo(ppi);
}

TWinControl::TWinControl(TForm* parent, ControlKind kind) : TControl(parent), kind_(kind) {}

// Needs the form's window as parent, so TForm::Loaded calls it after creating that. The form is
// scaled by then, so bounds and font are already in current pixels.
void TWinControl::Loaded() {
    ControlLayout layout;
    layout.kind = kind_;
    layout.left = Left();
    layout.top = Top();
    layout.width = Width();
    layout.height = Height();
    layout.text = text_;
    layout.font = Font;
    layout.tabOrder = TabOrder;
    handle_ = windowing().CreateControl(Parent()->Handle(), layout, this);
}

void TWinControl::BoundsChanged() {
    TControl::BoundsChanged();
    if (handle_) windowing().SetControlBounds(handle_, Left(), Top(), Width(), Height());
}

void TWinControl::ScaleTo(int ppi) {
    fontDesign_.ScaleTo(Font, ppi, DesignPPI());
    // Bounds reach the native window through BoundsChanged; the font has no such path and is sent
    // here.
    if (handle_) windowing().SetControlFont(handle_, Font);
    TControl::ScaleTo(ppi);
}

void TWinControl::Clicked() {
    Application->Dispatch([this] {
        if (OnClick) OnClick(this);
    });
}

// Once the window exists it holds the current text, including what the user typed; text_ keeps
// only what code last set.
std::string TEdit::Text() const { return handle_ ? windowing().GetControlText(handle_) : text_; }

void TEdit::SetText(const std::string& text) {
    text_ = text;
    if (handle_) windowing().SetControlText(handle_, text);
}

void TPathLabel::SetCaption(const std::string& caption) {
    text_ = caption;
    if (handle_) windowing().SetControlText(handle_, caption);
}

bool TCheckBox::Checked() const { return handle_ ? windowing().GetControlChecked(handle_) : checked_; }

void TCheckBox::SetChecked(bool checked) {
    checked_ = checked;
    if (handle_) windowing().SetControlChecked(handle_, checked);
}

// The layout filled by TWinControl::Loaded carries no checked state, so it is sent once the window
// exists.
void TCheckBox::Loaded() {
    TWinControl::Loaded();
    if (handle_) windowing().SetControlChecked(handle_, checked_);
}

// ---- timer

TTimer::TTimer(TForm* owner) {
    // Registering lets TForm::Loaded start the timer; without an owner, it stays stopped until
    // other code calls Loaded.
    if (owner) owner->AddTimer(this);
}

TTimer::~TTimer() {
    if (running_) windowing().KillTimer(this);
}

void TTimer::SetInterval(uint32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void TTimer::Loaded() {
    loaded_ = true;
    Update();
}

// Stops a running timer before starting it again, so a new interval replaces the old one.
// Assigning OnTimer does not come through here: a handler set after Loaded takes effect at the
// next change of interval or enabled state, if the timer was not running.
void TTimer::Update() {
    if (!loaded_) return;
    if (running_) windowing().KillTimer(this);
    running_ = enabled_ && interval_ != 0 && OnTimer;
    if (running_) windowing().SetTimer(this, interval_);
}

void TTimer::Tick() {
    Application->Dispatch([this] {
        if (OnTimer) OnTimer(this);
    });
}

// ---- form

TForm::TForm(TApplication*) {}

// The surface is released while its window still exists. Controls and timers are members and go
// after this body.
TForm::~TForm() {
    if (canvas_ && canvas_->Handle()) windowing().ReleaseDC(handle_, canvas_->Handle());
    if (handle_) windowing().DestroyWindow(handle_);
}

int TForm::ScaleValue(int designed) const { return rtl::MulDiv(designed, currentPPI_, PixelsPerInch); }

// The form's own sizes (they only make the window: a move between
// monitors takes the size the system suggests), its font and every
// control's bounds and font.
void TForm::ScaleTo(int ppi) {
    // Scaled from the current DPI, not from the design, so currentPPI_ may change only after this
    // loop: 1000 at 96 becomes 1250 at 120.
    for (int* value : {&ClientWidth, &ClientHeight, &OuterWidth, &OuterHeight})
        *value = rtl::MulDiv(*value, ppi, currentPPI_);
    fontDesign_.ScaleTo(Font, ppi, PixelsPerInch);
    currentPPI_ = ppi;
    for (TControl* control : controls_) control->ScaleTo(ppi);
}

// False means nothing was changed. Otherwise the suggested size is only recorded here, without a
// call to resize the window.
bool TForm::DpiChanged(int dpi, const TRect& suggested) {
    if (!Scaled || dpi <= 0) return false;
    if (dpi != currentPPI_) ScaleTo(dpi);
    width_ = suggested.Width();
    height_ = suggested.Height();
    Invalidate();
    return true;
}

// Scaling comes first so that the window and controls are created at their final size. Controls
// need the window's handle, and OnCreate expects both. Visible is tested last, so OnCreate can
// still change it.
void TForm::Loaded() {
    const int dpi = windowing().ScreenDpi();
    currentPPI_ = PixelsPerInch;
    if (Scaled && dpi > 0 && dpi != PixelsPerInch) ScaleTo(dpi);
    WindowLayout layout;
    layout.caption = Caption;
    layout.border = BorderStyle == bsNone ? Border::None : BorderStyle == bsSingle ? Border::Single : Border::Sizeable;
    layout.maximized = WindowState == wsMaximized;
    layout.centered = Position == poScreenCenter;
    layout.left = DesignLeft;
    layout.top = DesignTop;
    layout.clientWidth = ClientWidth;
    layout.clientHeight = ClientHeight;
    layout.outerWidth = OuterWidth;
    layout.outerHeight = OuterHeight;
    layout.color = color_;
    layout.font = Font;
    layout.dpi = dpi;
    handle_ = windowing().CreateFormWindow(layout, this);
    TRect outer;
    // Width and Height mean the outer size, which a layout given by client size or maximized does
    // not tell.
    if (windowing().GetWindowRect(handle_, outer)) {
        width_ = outer.Width();
        height_ = outer.Height();
    }
    for (TControl* control : controls_) control->Loaded();
    for (TTimer* timer : timers_) timer->Loaded();
    Application->Dispatch([this] {
        if (OnCreate) OnCreate(this);
    });
    if (Visible) Show();
}

// Only hides the window and runs OnDestroy; DestroyForms frees the object later. A form without a
// window was never loaded, so its OnDestroy is not run.
void TForm::Destroying() {
    if (!handle_) return;
    windowing().ShowWindow(handle_, false);
    Application->Dispatch([this] {
        if (OnDestroy) OnDestroy(this);
    });
}

void TForm::SetColor(TColor color) {
    color_ = color;
    if (!handle_) return;
    windowing().SetWindowColor(handle_, color);
    Invalidate();
}

void TForm::SetWidth(int width) {
    width_ = width;
    if (handle_) windowing().SetWindowSize(handle_, width_, height_);
}

void TForm::SetHeight(int height) {
    height_ = height;
    if (handle_) windowing().SetWindowSize(handle_, width_, height_);
}

// Fetches the window's surface at the first call and keeps it until the destructor releases it.
TCanvas& TForm::Canvas() {
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(handle_ ? windowing().GetDC(handle_) : nullptr);
    return *canvas_;
}

void TForm::Show() {
    Visible = true;
    if (handle_) windowing().ShowWindow(handle_, true);
}

void TForm::Hide() {
    Visible = false;
    if (handle_) windowing().ShowWindow(handle_, false);
}

void TForm::Invalidate() {
    if (handle_) windowing().Invalidate(handle_);
}

// If OnClose raises, the error is reported and closing goes on with the action as it stood. Any
// action but caNone ends the loop for the main form and hides another form.
void TForm::Close() {
    TCloseAction action = caHide;
    Application->Dispatch([&] {
        if (OnClose) OnClose(this, action);
    });
    if (action == caNone) return;
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

// An override that does not call this leaves PassToDefault false, and SysCommand then reports the
// command as handled.
void TForm::WMSysCommand(TMessage& message) { message.PassToDefault = true; }

// The background is not filled under the first pictures that cover their
// bounds, up to a control that may draw anything or overlap one of them: a
// screen-sized slide is put once, not over a screen-sized fill.
std::vector<TForm::Covering> TForm::Coverings() const {
    std::vector<Covering> coverings;
    for (TControl* control : controls_) {
        auto* graphic = dynamic_cast<TGraphicControl*>(control);
        if (!graphic) continue;
        auto* image = dynamic_cast<TImage*>(graphic);
        // If a later picture failed, PaintOver would fill its cover and wipe out what this control
        // had drawn, so the search ends here.
        if (!image) break;
        if (!image->Picture.Graphic()) continue;  // it draws nothing
        const std::optional<TRect> cover = image->Covers();
        if (!cover) break;
        // Overlapping covers are refused for the same reason: a failed second picture would fill
        // over the first.
        for (const Covering& before : coverings) {
            const TRect both = Intersection(before.cover, *cover);
            if (both.Left < both.Right && both.Top < both.Bottom) return coverings;
        }
        coverings.push_back({image, *cover});
    }
    return coverings;
}

void TForm::Paint(Surface& client) {
    Application->Dispatch([&] {
        TCanvas canvas(&client);
        canvas.BrushColor = color_;
        const std::vector<Covering> coverings = Coverings();
        std::vector<TRect> covers;
        for (const Covering& covering : coverings) covers.push_back(covering.cover);
        for (const TRect& part : Uncovered(Rect(0, 0, client.Width(), client.Height()), covers)) canvas.FillRect(part);
        // Coverings are in controls_ order, so one index moving forward matches them. Other images
        // take the plain Paint, over background already filled.
        size_t next = 0;
        for (TControl* control : controls_) {
            auto* graphic = dynamic_cast<TGraphicControl*>(control);
            if (!graphic) continue;
            if (next < coverings.size() && coverings[next].image == graphic) {
                coverings[next].image->PaintOver(canvas, coverings[next].cover, color_);
                ++next;
            } else {
                graphic->Paint(canvas);
            }
        }
        if (!OnPaint) return;
        // OnPaint draws through the form's Canvas(), which is pointed at the surface being painted
        // for that time. The old surface is put back even on an exception, as the destructor must
        // release the one from GetDC.
        TCanvas& own = Canvas();
        Surface* previous = own.Handle();
        own.SetHandle(&client);
        try {
            OnPaint(this);
        } catch (...) {
            own.SetHandle(previous);
            throw;
        }
        own.SetHandle(previous);
    });
}

void TForm::Activate() {
    Application->Dispatch([this] {
        if (OnActivate) OnActivate(this);
    });
}

TGraphicControl* TForm::ControlAt(int x, int y) {
    // From the end, since the control painted last is on top.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if (auto* graphic = dynamic_cast<TGraphicControl*>(*it); graphic && graphic->Contains(x, y)) return graphic;
    return nullptr;
}

void TForm::MouseMove(int x, int y, TShiftState shift) {
    TGraphicControl* target = ControlAt(x, y);
    Application->Dispatch([&] {
        // A control under the mouse takes the move even without a handler; the form's is then not
        // called. Coordinates are relative to the control: form x 130 over Left 100 gives 30.
        if (target) {
            if (target->OnMouseMove) target->OnMouseMove(target, shift, x - target->Left(), y - target->Top());
        } else if (OnMouseMove) {
            OnMouseMove(this, shift, x, y);
        }
    });
}

void TForm::MouseDown(int x, int y, TShiftState) {
    pressed_ = ControlAt(x, y);
    pressedOnForm_ = pressed_ == nullptr;
}

// A click needs press and release on the same target, either one control or the bare form both
// times.
void TForm::MouseUp(int x, int y, TShiftState) {
    TGraphicControl* target = ControlAt(x, y);
    bool onPressed = pressed_ && target == pressed_;
    bool onForm = pressedOnForm_ && !target;
    // Cleared before the handlers run, since one may call ProcessMessages and let new mouse events
    // in.
    pressed_ = nullptr;
    pressedOnForm_ = false;
    Application->Dispatch([&] {
        if (onPressed && target->OnClick) target->OnClick(target);
        if (onForm && OnClick) OnClick(this);
    });
}

void TForm::KeyDown(uint16_t key, TShiftState shift) {
    if (key == VK_TAB) return;  // a dialog key: focus moves, the form never sees it
    Application->Dispatch([&] {
        // The handler takes the key by reference; what it writes to this copy goes no further.
        uint16_t k = key;
        if (OnKeyDown) OnKeyDown(this, k, shift);
    });
}

bool TForm::SysCommand(uint32_t command, intptr_t& result) {
    TMessage message;
    message.Msg = Windows::WM_SYSCOMMAND;
    message.WParam = command;
    Application->Dispatch([&] { WMSysCommand(message); });
    if (message.PassToDefault) return false;
    result = message.Result;
    return true;
}

void TForm::CloseRequest() { Close(); }

// ---- application

TApplication::TApplication() = default;

TApplication::~TApplication() {
    while (!forms_.empty()) forms_.pop_back();
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    TForm* raw = form.get();
    forms_.push_back(std::move(form));
    // A form made after the main form's loop has ended begins a new part of
    // the program (the installer is followed by the mode the arguments ask
    // for): it becomes the main form, and the finished one goes out of sight.
    if (!mainForm_ || mainLoopEnded_) {
        if (mainForm_) mainForm_->Hide();
        mainForm_ = raw;
        mainLoopEnded_ = false;
    }
    // Comes last: OnCreate runs inside, and by then the form is owned and MainForm is settled.
    raw->Loaded();
}

void TApplication::Run() {
    // Run can be called again for a later main form, but the exit procedure is registered once.
    if (!shutdownRegistered_) {
        shutdownRegistered_ = true;
        AddExitProc([] {
            if (Application) Application->DestroyForms();
        });
    }
    if (mainForm_ && !mainForm_->Visible) mainForm_->Show();
    terminated_ = false;
    // A handler's ProcessMessages may take the Quit message instead; it sets the same flag, so
    // this loop still ends.
    while (!terminated_)
        if (windowing().HandleMessage(true) == MessageResult::Quit) terminated_ = true;
    mainLoopEnded_ = true;
}

// Only posts the request, so the calling handler finishes before the loop ends.
void TApplication::Terminate() { windowing().PostQuit(); }

void TApplication::ProcessMessages() {
    for (;;) {
        MessageResult r = windowing().HandleMessage(false);
        if (r == MessageResult::None) return;
        if (r == MessageResult::Quit) terminated_ = true;
    }
}

std::string TApplication::ExeName() const { return services().ModuleFileName(); }

std::string TApplication::InstallerTestText() const { return services().InstallerTestText(); }

// VIEWER.EXE gives "Viewer". The name is cut at its first dot, so MY.APP.EXE gives "My"; without a
// dot it stays whole. The empty test is needed because substr(1) raises on an empty string.
std::string TApplication::Title() const {
    std::string name = ExtractFileName(ExeName());
    name = name.substr(0, name.find('.'));
    return name.empty() ? name : name.substr(0, 1) + rtl::LowerCase(name.substr(1));
}

// bad_alloc is caught first, as it is itself a std::exception, and gets a readable message.
// Something thrown that is not a std::exception passes through.
void TApplication::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        ShowException(rtl::EOutOfResources("Out of memory"));
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TApplication::ShowException(const std::exception& e) {
    // Only an rtl::Exception carries a detail, such as the file name an encoded picture adds;
    // others report an empty one.
    const auto* raised = dynamic_cast<const rtl::Exception*>(&e);
    windowing().ReportException(windowing().ApplicationWindow(), std::string(e.what()) + ".", Title(),
                              Windows::MB_OK | Windows::MB_ICONSTOP, raised ? raised->Detail() : std::string());
}

void TApplication::DestroyForms() {
    // A separate pass, so that each OnDestroy runs while all the forms still exist.
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) (*it)->Destroying();
    while (!forms_.empty()) forms_.pop_back();
    mainForm_ = nullptr;
}

void InitApplication() {
    delete Application;
    Application = new TApplication;
    windowing().SetApplicationTitle(Application->Title());
    // Drops exit procedures left from the previous object; the new one registers its own at its
    // first Run.
    ClearExitProcs();
    AtProcessEnd(DiscardApplication);
}

void DiscardApplication() {
    // The destructor frees the forms without calling Destroying, so OnDestroy does not run.
    delete Application;
    Application = nullptr;
    ClearExitProcs();
}

}  // namespace vcl
