// TForm: window classes and procedures of the form layer, building a form from its tables, and
// showing, closing and modal display.
#include "ui/form.h"

#include "ui/application.h"
#include "ui/dpi.h"
#include "win32/wide_text.h"

#include <cstdio>
#include <set>

namespace tarnwick::ui {

namespace {

// Posted from WM_ACTIVATE, so OnActivate runs from the message loop once activation has finished.
constexpr UINT kActivateMessage = WM_APP + 1; // OnActivate runs after activation, not inside it

// The TControl pointer is the one keepCreateParams stored in GWLP_USERDATA; a null window gives
// null.
TControl* controlOf(HWND hwnd) {
    return hwnd != nullptr ? reinterpret_cast<TControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)) : nullptr;
}

// A window that belongs to this form's tree and is one of our controls.
TControl* childControl(TControl* container, HWND child) {
    // IsChild accepts descendants at any depth of the form's window, so a notification naming a
    // window of another form is never treated as one of this form's controls.
    if (child == nullptr || !IsChild(container->Form()->Handle(), child)) return nullptr;
    return controlOf(child);
}

// A WM_PAINT answered by paint(dc) between BeginPaint and EndPaint.
template <class Paint>
LRESULT paintNow(HWND hwnd, Paint paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
}

// Messages every container (form, panel, group box, notebook, page) handles alike: painting, and
// the notifications and colour requests of its children.
LRESULT containerMessage(TControl* self, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Cases that only break fall through to the reset below, so the caller passes those messages
    // on to DefWindowProcW.
    handled = true;
    switch (message) {
    // Returning nonzero skips the default erase; PaintContainer does the painting.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return paintNow(hwnd, [self](HDC dc) { self->PaintContainer(dc); });
    case WM_PRINTCLIENT: self->PaintContainer(reinterpret_cast<HDC>(wParam)); return 0;
    case WM_COMMAND: {
        if (TControl* child = childControl(self, reinterpret_cast<HWND>(lParam)))
            return child->HandleCommand(HIWORD(wParam));
        break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
        TControl* child = childControl(self, reinterpret_cast<HWND>(lParam));
        if (child != nullptr) {
            // A zero brush means the child keeps its default colours, and the message goes to
            // DefWindowProcW.
            if (LRESULT brush = child->HandleCtlColor(reinterpret_cast<HDC>(wParam))) return brush;
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (TControl* child = childControl(self, item->hwndItem)) {
            child->HandleDrawItem(*item);
            // TRUE tells the system the item has been drawn.
            return TRUE;
        }
        break;
    }
    case WM_MEASUREITEM:
        // Every owner-drawn item in this container is measured as kListItemHeight at the form's
        // DPI; 16 becomes 24 at 144 DPI.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = self->Form()->Scale(kListItemHeight);
        return TRUE;
    default: break;
    }
    handled = false;
    return 0;
}

// Our windows carry their control in the creation parameters; kept before any other message.
void keepCreateParams(HWND hwnd, UINT message, LPARAM lParam) {
    // lpCreateParams holds the TControl given to CreateWindowExW (root_.get() for a form). Until
    // it is stored, controlOf finds nothing and messages go straight to DefWindowProcW.
    if (message != WM_NCCREATE) return;
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
}

LRESULT CALLBACK containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    keepCreateParams(hwnd, message, lParam);
    if (TControl* self = controlOf(hwnd)) {
        bool handled = false;
        const LRESULT result = containerMessage(self, hwnd, message, wParam, lParam, handled);
        if (handled) return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A label paints itself, and a left-button release goes to HandleLabelClick; every other message
// gets the default handling.
LRESULT CALLBACK labelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    keepCreateParams(hwnd, message, lParam);
    TControl* self = controlOf(hwnd);
    if (self != nullptr) {
        switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: return paintNow(hwnd, [self](HDC dc) { self->PaintLabel(dc); });
        case WM_PRINTCLIENT: self->PaintLabel(reinterpret_cast<HDC>(wParam)); return 0;
        case WM_LBUTTONUP: self->HandleLabelClick(); return 0;
        default: break;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The form's own handling runs first. What it leaves unhandled, including WM_SIZE and commands
// from control windows, then gets the root panel's container handling.
LRESULT CALLBACK formProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    keepCreateParams(hwnd, message, lParam);
    if (TControl* root = controlOf(hwnd)) {
        bool handled = false;
        LRESULT result = root->Form()->FormMessage(message, wParam, lParam, handled);
        if (handled) return result;
        result = containerMessage(root, hwnd, message, wParam, lParam, handled);
        if (handled) return result;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Collects the windows a modal form disabled, so ShowModal re-enables exactly those.
struct TDisabledWindows {
    HWND self;
    std::vector<HWND> disabled;
};

// Only visible, enabled windows other than the modal form are disabled and recorded; windows
// already disabled stay disabled afterwards.
BOOL CALLBACK disableOther(HWND hwnd, LPARAM param) {
    auto* c = reinterpret_cast<TDisabledWindows*>(param);
    if (hwnd != c->self && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        c->disabled.push_back(hwnd);
    }
    return TRUE;
}

// Each class is registered once per process. The set records only successful registrations, so a
// failed one throws and is tried again on the next build. CS_DBLCLKS lets double-clicks reach the
// window procedures.
void registerClass(const char* name, WNDPROC proc) {
    static std::set<std::string> registered;
    if (registered.count(name) != 0) return;
    const std::wstring className = win32::wide(name);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = Application->Instance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = className.c_str();
    if (RegisterClassExW(&wc) == 0) throw std::runtime_error(std::string("cannot register the window class ") + name);
    registered.insert(name);
}

} // namespace

TForm::TForm(TComponent* owner) : TComponent(owner) {}

// OnDestroy runs first, while the windows still exist. The properties go before the windows are
// destroyed.
TForm::~TForm() {
    FireDestroy();
    if (handle_ != nullptr) {
        RemovePropA(handle_, "TarnwickForm");
        for (TControl* control : controls_)
            if (control->Handle() != nullptr) RemovePropA(control->Handle(), ("TarnwickName:" + control->Name).c_str());
        DestroyWindow(handle_);
    }
    // Fonts and brushes are deleted last, once no window of the form is left to use them.
    root_.reset();
    deleteFonts(fonts_);
    for (auto& [color, brush] : brushes_) DeleteObject(brush);
}

// The flag makes OnDestroy run at most once, even when the destructor calls this again. An
// exception is shown, not passed on.
void TForm::FireDestroy() {
    if (destroyFired_) return;
    destroyFired_ = true;
    if (!OnDestroy) return;
    try {
        OnDestroy(this);
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
}

// The steps go in this order: register the classes, make the root panel, create the window at the
// screen's DPI, rescale to the window's own DPI, create the controls in table order, then set the
// z-order and the events. A row's parent must come earlier in the table; otherwise the lookup
// throws.
void TForm::buildCore(const TFormDef& def, std::span<const TControlDef> controls,
                      const std::function<TNotifyEvent(std::string_view)>& notify,
                      const std::function<TCloseEvent(std::string_view)>& close) {
    def_ = def;
    className_ = def.className;
    registerClass(def.className, formProc);
    registerClass("TLabel", labelProc);
    for (const char* name : {"TPanel", "TGroupBox", "TNotebook", "TPage"}) registerClass(name, containerProc);

    TControlDef rootDef;
    rootDef.name = def.className;
    rootDef.kind = TControlKind::Panel;
    rootDef.color = def.color;
    rootDef.fontColor = RGB(0, 0, 0);
    // The font points into the member copy def_, so it stays valid after the caller's def is gone.
    rootDef.font = &def_.font;
    rootDef.width = def.clientWidth;
    rootDef.height = def.clientHeight;
    root_ = std::make_unique<TControl>(this, nullptr, rootDef, 0);

    DWORD style = WS_CLIPCHILDREN;
    DWORD ex = WS_EX_CONTROLPARENT;
    if (def.border == TBorderStyle::Dialog) {
        style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
        ex |= WS_EX_DLGMODALFRAME;
    } else {
        style |= WS_OVERLAPPEDWINDOW;
        ex |= WS_EX_APPWINDOW;
    }
    style_ = style;
    exStyle_ = ex;
    // The screen's DPI is the best guess before the window exists; the window's own DPI is
    // taken once it does (below).
    dpi_ = screenDpi();
    // The root's bounds must be set at dpi_ before the outer size is computed.
    root_->placeForDpi();
    const SIZE outer = outerSizeAt(dpi_);
    HWND owner = Application->MainForm() != nullptr ? Application->MainForm()->Handle() : nullptr;
    handle_ =
        CreateWindowExW(ex, win32::wide(def.className).c_str(), win32::wide(def.caption).c_str(), style, CW_USEDEFAULT,
                        CW_USEDEFAULT, outer.cx, outer.cy, owner, nullptr, Application->Instance(), root_.get());
    if (handle_ == nullptr) throw std::runtime_error(std::string("cannot create the window ") + def.className);
    // The root panel uses the form's window as its handle.
    root_->handle_ = handle_;
    SetPropA(handle_, "TarnwickForm", reinterpret_cast<HANDLE>(1));
    // When the window reports a DPI other than the screen's, everything is rescaled and the window
    // resized, keeping the position Windows chose.
    if (const int dpi = windowDpi(handle_); dpi != dpi_) {
        applyDpi(dpi);
        const SIZE outerSize = outerSizeAt(dpi);
        SetWindowPos(handle_, nullptr, 0, 0, outerSize.cx, outerSize.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Ids start at 100 and follow the table. ControlById and DM_GETDEFID rely on them, and the
    // root keeps id 0.
    int nextId = 100;
    for (const TControlDef& row : controls) {
        TControl* parent = root_.get();
        if (row.parent != nullptr) {
            auto it = byName_.find(row.parent);
            if (it == byName_.end()) throw std::logic_error(std::string("unknown parent ") + row.parent);
            parent = it->second;
        }
        // With a duplicate name the later row wins in byName_, but both stay in controls_.
        auto* control = new TControl(this, parent, row, nextId++);
        controls_.push_back(control);
        byName_[row.name] = control;
        // notify turns a handler name into an event; rows without a name leave the event empty.
        if (row.onClick != nullptr) control->OnClick = notify(row.onClick);
        if (row.onChange != nullptr) control->OnChange = notify(row.onChange);
    }
    // Tab order follows the table; transparent labels lie over what comes before them.
    std::map<HWND, HWND> lastInParent;
    // Each window goes just below the previous windowed sibling in the same parent, and the first
    // goes to the top. The z-order, and with it dialog tab order, then follows the table.
    for (TControl* control : controls_) {
        if (control->Handle() == nullptr) continue;
        HWND parent = control->Parent()->Handle();
        auto it = lastInParent.find(parent);
        SetWindowPos(control->Handle(), it == lastInParent.end() ? HWND_TOP : it->second, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        lastInParent[parent] = control->Handle();
    }
    // Transparent labels are then lifted above all their siblings, so they paint over controls
    // made before them.
    for (TControl* control : controls_)
        if (control->IsTransparentLabel())
            SetWindowPos(control->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    if (def.onClose != nullptr) OnClose = close(def.onClose);
    if (def.onDestroy != nullptr) OnDestroy = notify(def.onDestroy);
    if (def.onActivate != nullptr) OnActivate = notify(def.onActivate);
}

TControl* TForm::Control(std::string_view name) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) throw std::logic_error("no control named " + std::string(name));
    return it->second;
}

// A linear search that returns null when nothing matches; the root's id 0 is never found, since
// the root is not in controls_.
TControl* TForm::ControlById(int id) const {
    for (TControl* control : controls_)
        if (control->Id() == id) return control;
    return nullptr;
}

// clBtnFace is read from the system colour at each call, so it follows the current theme.
COLORREF TForm::Color() const { return def_.color == clBtnFace ? GetSysColor(COLOR_BTNFACE) : def_.color; }

int TForm::Scale(int designPixels) const { return scaleToDpi(designPixels, dpi_); }

// Scales the client size to dpi, then adds the frame for the form's styles. A 400×300 client at
// 120 DPI becomes 500×375 before the frame is added.
SIZE TForm::outerSizeAt(int dpi) const {
    RECT outer{0, 0, scaleToDpi(def_.clientWidth, dpi), scaleToDpi(def_.clientHeight, dpi)};
    adjustWindowRectForDpi(outer, style_, exStyle_, dpi);
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

// One font per TFontDef at the current DPI; null means the form's font. The negative height asks
// for that character height in pixels. applyDpi empties the cache, so fonts are made again at the
// new DPI.
HFONT TForm::FontFor(const TFontDef* font) {
    if (font == nullptr) font = &def_.font;
    auto it = fonts_.find(font);
    if (it != fonts_.end()) return it->second;
    HFONT handle = CreateFontA(-Scale(font->height), 0, 0, 0, font->bold ? FW_BOLD : FW_NORMAL,
                               font->italic ? TRUE : FALSE, FALSE, FALSE, font->charset, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font->face);
    fonts_[font] = handle;
    return handle;
}

// Gives the control a "TarnwickFont" property: a global atom naming the font's height, weight,
// italic flag, charset and face. There is one atom per HFONT, kept in fontAtoms_. If GetObjectA
// fails nothing is published; if the atom could not be made, the 0 is cached and no property is
// set.
void TForm::PublishFont(HWND control, HFONT font) {
    auto it = fontAtoms_.find(font);
    if (it == fontAtoms_.end()) {
        LOGFONTA lf{};
        if (GetObjectA(font, sizeof(lf), &lf) == 0) return;
        char name[128];
        std::snprintf(name, sizeof(name), "%ld %ld %d %d %s", static_cast<long>(lf.lfHeight),
                      static_cast<long>(lf.lfWeight), lf.lfItalic != 0 ? 1 : 0, static_cast<int>(lf.lfCharSet),
                      lf.lfFaceName);
        it = fontAtoms_.emplace(font, GlobalAddAtomA(name)).first;
    }
    if (it->second != 0) SetPropA(control, "TarnwickFont", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(it->second)));
}

// Frees each font's atom and then the font, and empties the map given, which is either fonts_ or
// the set applyDpi swapped out.
void TForm::deleteFonts(std::map<const TFontDef*, HFONT>& fonts) {
    for (auto& [def, font] : fonts) {
        if (auto atom = fontAtoms_.find(font); atom != fontAtoms_.end()) {
            if (atom->second != 0) GlobalDeleteAtom(atom->second);
            fontAtoms_.erase(atom);
        }
        DeleteObject(font);
    }
    fonts.clear();
}

// A new DPI (the window moved to another screen, or the screen's scale changed): every place,
// size and font again from the 96-DPI tables. The window itself is sized by the caller.
void TForm::applyDpi(int dpi) {
    dpi_ = dpi;
    std::map<const TFontDef*, HFONT> old;
    // With fonts_ empty, FontFor makes new fonts at the new DPI as each control asks.
    old.swap(fonts_);
    root_->ApplyDpi();
    for (TControl* control : controls_) control->ApplyDpi();
    deleteFonts(old); // only now: until each control had its new font, it still drew with its old one
    if (handle_ != nullptr) InvalidateRect(handle_, nullptr, TRUE);
}

// One brush per colour, kept until the form is destroyed; callers must not delete it.
HBRUSH TForm::BrushFor(COLORREF color) {
    auto it = brushes_.find(color);
    if (it != brushes_.end()) return it->second;
    HBRUSH brush = CreateSolidBrush(color);
    brushes_[color] = brush;
    return brush;
}

std::string TForm::Caption() const {
    // Captions longer than 1023 UTF-16 units come back cut short.
    wchar_t text[1024] = L"";
    GetWindowTextW(handle_, text, 1024);
    return win32::narrow(text);
}

void TForm::SetCaption(const std::string& caption) { SetWindowTextW(handle_, win32::wide(caption).c_str()); }

int TForm::Left() const {
    RECT r;
    // Screen coordinates of the outer window, frame included.
    GetWindowRect(handle_, &r);
    return r.left;
}
int TForm::Top() const {
    RECT r;
    GetWindowRect(handle_, &r);
    return r.top;
}
int TForm::Width() const {
    RECT r;
    GetWindowRect(handle_, &r);
    return r.right - r.left;
}
int TForm::Height() const {
    RECT r;
    GetWindowRect(handle_, &r);
    return r.bottom - r.top;
}

void TForm::SetPlace(int left, int top) {
    SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // An explicit place stops placeBeforeShow from moving the form later.
    placed_ = true;
}

bool TForm::Visible() const { return IsWindowVisible(handle_) != FALSE; }

// Only the first show positions the form. The outer rectangle is centred on the screen, or on the
// main form when that is visible and not this form. With a 1920-pixel screen and a 600-pixel form,
// left is 660.
void TForm::placeBeforeShow() {
    if (placed_) return;
    placed_ = true;
    const int width = Width();
    const int height = Height();
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    switch (def_.position) {
    case TPosition::MainFormCenter:
        if (TForm* main = Application->MainForm(); main != nullptr && main != this && main->Visible())
            GetWindowRect(main->Handle(), &area);
        [[fallthrough]];
    case TPosition::ScreenCenter:
        SetWindowPos(handle_, nullptr, area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case TPosition::Designed: break;
    }
}

void TForm::Show() {
    placeBeforeShow();
    ShowWindow(handle_, def_.maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    // Controls are aligned once the window is shown and sized; WM_SIZE does the same later.
    for (TControl* control : controls_) control->AlignToParent();
    UpdateWindow(handle_);
}

void TForm::Hide() { ShowWindow(handle_, SW_HIDE); }

// While the form is modal, closing only sets mrCancel; the loop in ShowModal then asks OnClose
// through closeModal. Otherwise OnClose may change the action: None keeps the form open, the main
// form ends the application, and any other form is hidden. An exception ends the application.
void TForm::Close() {
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    TCloseAction action = TCloseAction::Hide;
    if (OnClose) {
        try {
            OnClose(this, action);
        } catch (const std::exception& e) {
            Application->ShowException(e);
            Application->Terminate();
            return;
        }
    }
    if (action == TCloseAction::None) return;
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

// Called by the modal loop once ModalResult is set. Setting the action to None resets the result
// to mrNone, so the loop carries on. After an exception the application terminates, and the loop
// stops at its next check.
void TForm::closeModal() {
    TCloseAction action = TCloseAction::Hide;
    if (OnClose) {
        try {
            OnClose(this, action);
        } catch (const std::exception& e) {
            Application->ShowException(e);
            Application->Terminate();
        }
    }
    if (action == TCloseAction::None) ModalResult = mrNone;
}

// Returns mrCancel at once if the application has already terminated.
int TForm::ShowModal() {
    if (Application->Terminated()) return mrCancel;
    // Any mouse capture is dropped before the other windows are disabled.
    ReleaseCapture();
    HWND previous = GetActiveWindow();
    // Every other window of the program is disabled while this one is up.
    TDisabledWindows collect{handle_, {}};
    EnumThreadWindows(GetCurrentThreadId(), disableOther, reinterpret_cast<LPARAM>(&collect));
    modal_ = true;
    ModalResult = mrNone;
    Show();
    SetActiveWindow(handle_);
    // Pumps one message at a time. The loop ends when a result survives OnClose, or with mrCancel
    // when the application terminates.
    for (;;) {
        if (Application->Terminated()) {
            ModalResult = mrCancel;
            break;
        }
        Application->HandleMessage();
        if (Application->Terminated()) {
            ModalResult = mrCancel;
            break;
        }
        if (ModalResult != mrNone) {
            closeModal();
            if (ModalResult != mrNone) break;
        }
    }
    // Other windows are enabled again before this one hides, so activation can pass back to one of
    // the program's windows.
    for (HWND hwnd : collect.disabled) EnableWindow(hwnd, TRUE);
    Hide();
    modal_ = false;
    if (previous != nullptr && IsWindow(previous) && IsWindowVisible(previous)) SetActiveWindow(previous);
    return ModalResult;
}

// Focuses the control remembered at deactivation if it is still visible and enabled; otherwise the
// first tab stop.
void TForm::focusOnActivate() {
    HWND target = nullptr;
    if (focusControl_ != nullptr && focusControl_->Handle() != nullptr && IsWindowVisible(focusControl_->Handle()) &&
        IsWindowEnabled(focusControl_->Handle()))
        target = focusControl_->Handle();
    if (target == nullptr) target = GetNextDlgTabItem(handle_, nullptr, FALSE);
    if (target != nullptr) ::SetFocus(target);
}

// The first default button in table order gets a BN_CLICKED, as if it had been pressed.
void TForm::clickDefaultButton() {
    for (TControl* control : controls_)
        if (control->Kind() == TControlKind::Button && control->IsDefaultButton()) {
            control->HandleCommand(BN_CLICKED);
            return;
        }
}

LRESULT TForm::FormMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (message) {
    case WM_CLOSE: Close(); return 0;
    case WM_ACTIVATE:
        // On deactivation the form remembers the focused descendant, if it is one of our controls,
        // for focusOnActivate.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(handle_, focus)) {
                if (TControl* control = controlOf(focus)) focusControl_ = control;
            }
        } else {
            focusOnActivate();
            if (OnActivate) PostMessageA(handle_, kActivateMessage, 0, 0);
        }
        return 0;
    case WM_SETFOCUS: focusOnActivate(); return 0;
    case kActivateMessage:
        if (OnActivate) {
            try {
                OnActivate(this);
            } catch (const std::exception& e) {
                Application->ShowException(e);
                Application->Terminate();
            }
        }
        return 0;
    // Answers with the first default button's id and DC_HASDEFID in the high word, or 0 when the
    // form has none.
    case DM_GETDEFID:
        for (TControl* control : controls_)
            if (control->Kind() == TControlKind::Button && control->IsDefaultButton())
                return MAKELRESULT(control->Id(), DC_HASDEFID);
        return 0;
    case WM_COMMAND:
        // Enter reaches the form as a command without a control window when the default button
        // lies inside a panel.
        if (lParam == 0 || controlOf(reinterpret_cast<HWND>(lParam)) == nullptr) {
            if (LOWORD(wParam) == IDOK) {
                clickDefaultButton();
                return 0;
            }
            if (TControl* control = ControlById(LOWORD(wParam))) return control->HandleCommand(HIWORD(wParam));
            return 0;
        }
        break;
    // Controls are realigned and the form repainted; the break lets WM_SIZE still reach
    // DefWindowProcW.
    case WM_SIZE:
        for (TControl* control : controls_) control->AlignToParent();
        InvalidateRect(handle_, nullptr, TRUE);
        break;
    case kWmGetDpiScaledSize: {
        // The exact size at the new DPI, where Windows would scale the present one.
        if (def_.maximized) break;
        *reinterpret_cast<SIZE*>(lParam) = outerSizeAt(LOWORD(wParam));
        return TRUE;
    }
    case kWmDpiChanged: {
        // The new DPI is in the high word of wParam. After rescaling, the window takes the
        // rectangle Windows suggests in lParam.
        applyDpi(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default: break;
    }
    handled = false;
    return 0;
}

} // namespace tarnwick::ui
