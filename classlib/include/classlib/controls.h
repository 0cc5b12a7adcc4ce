#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlib/component.h"
#include "graphics/bitmap.h"

namespace classlib {

enum class TColor : std::int32_t { clDefault, clBtnFace, clWindow, clWindowText, clBlack, clWhite };
using enum TColor;

enum class TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using enum TFontStyle;

// A font as a form describes it. A negative height is the character height in
// pixels at the form's pixels per inch; a positive one is the cell height.
struct TFont {
    std::string Name;
    int Height = 0;
    std::string Charset = "DEFAULT_CHARSET";
    TColor Color = clWindowText;
    unsigned Style = 0;  // TFontStyle bits
};

struct ControlHandle;  // the control's window in the toolkit below, when there is one
class TWinControl;

// A rectangle on its parent, in the parent's client pixels.
class TControl : public TComponent {
public:
    ~TControl() override;

    int Left() const noexcept { return m_left; }
    int Top() const noexcept { return m_top; }
    int Width() const noexcept { return m_width; }
    int Height() const noexcept { return m_height; }
    void SetLeft(int left) { SetBounds(left, m_top, m_width, m_height); }
    void SetTop(int top) { SetBounds(m_left, top, m_width, m_height); }
    void SetWidth(int width) { SetBounds(m_left, m_top, width, m_height); }
    void SetHeight(int height) { SetBounds(m_left, m_top, m_width, height); }
    virtual void SetBounds(int left, int top, int width, int height);

    TWinControl* Parent() const noexcept { return m_parent; }
    void SetParent(TWinControl* parent);

    // What assistive technology announces for the control.
    const std::string& AccessibleName() const noexcept { return m_accessibleName; }
    const std::string& AccessibleDescription() const noexcept { return m_accessibleDescription; }
    void SetAccessibleName(std::string name);
    void SetAccessibleDescription(std::string description);

    // The control's window in the toolkit; null when the program has none.
    ControlHandle* Handle() const noexcept { return m_handle.get(); }

protected:
    explicit TControl(TComponent* owner);
    // Called once by each concrete control's constructor, with its window.
    void setHandle(std::unique_ptr<ControlHandle> handle);

private:
    std::unique_ptr<ControlHandle> m_handle;
    TWinControl* m_parent = nullptr;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    std::string m_accessibleName;
    std::string m_accessibleDescription;
};

// A control that can hold others and take the keyboard focus.
class TWinControl : public TControl {
public:
    // Position in the keyboard focus order among the parent's controls.
    int TabOrder() const noexcept { return m_tabOrder; }
    void SetTabOrder(int order) { m_tabOrder = order; }

    bool Focused() const;
    void SetFocus();

protected:
    using TControl::TControl;

private:
    int m_tabOrder = -1;
};

// What a picture area shows: for now always a bitmap, made on first use.
class TPicture : public TObject {
public:
    TPicture();
    ~TPicture() override;

    // The picture's own bitmap, created empty when there is none.
    TBitmap* Bitmap();
    // True when a bitmap exists and holds pixels.
    bool HasPicture() const noexcept;
    // Takes `source`'s picture, or drops it when null.
    void Assign(const TBitmap* source);

    // Called after the picture changed.
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap> m_bitmap;
};

// A picture area. With Stretch it paints its picture over its whole rectangle.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;

    TPicture* Picture() const noexcept { return m_picture.get(); }
    bool Stretch() const noexcept { return m_stretch; }
    void SetStretch(bool stretch);

    // Runs OnDblClick as a double click on the area does.
    void DblClick();
    TNotifyEvent OnDblClick;

private:
    std::unique_ptr<TPicture> m_picture;
    bool m_stretch = false;
};

// A push button showing its caption centred.
class TBitBtn : public TWinControl {
public:
    explicit TBitBtn(TComponent* owner);
    ~TBitBtn() override;

    const std::string& Caption() const noexcept { return m_caption; }
    void SetCaption(std::string caption);

    // Runs OnClick as a press of the button does.
    void Click();
    TNotifyEvent OnClick;

private:
    std::string m_caption;
};

// One entry of a menu: a command, a sub-menu when it has items, or a separator
// line when its caption is "-". "&" marks the mnemonic letter. A command item
// may show a check mark; radio items of one GroupIndex in one menu are a group
// of choices, of which checking one clears the others.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    const std::string& Caption() const noexcept { return m_caption; }
    void SetCaption(std::string caption);
    bool IsLine() const noexcept { return m_caption == "-"; }

    // A disabled item is greyed out, and neither choosing it nor its shortcut runs it.
    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool enabled);

    // The key that runs a command item from anywhere in its window, shown beside
    // the caption: "Ctrl+O", "Ctrl+Shift+S", "F5"; empty for none. Throws
    // Exception on a text that names no key.
    const std::string& ShortCut() const noexcept { return m_shortCut; }
    void SetShortCut(std::string shortCut);

    // A check mark beside the caption; a radio item's shows as a dot. Checking a
    // radio item clears the other radio items of its group.
    bool Checked() const noexcept { return m_checked; }
    void SetChecked(bool checked);
    bool RadioItem() const noexcept { return m_radioItem; }
    void SetRadioItem(bool radioItem);
    // The item's group among its menu's radio items, 0 to 255. Throws Exception
    // on a number outside that range.
    int GroupIndex() const noexcept { return m_groupIndex; }
    void SetGroupIndex(int groupIndex);
    // Choosing the item checks it first: a check item's mark toggles; a radio
    // item becomes its group's checked one and stays so when chosen again.
    bool AutoCheck() const noexcept { return m_autoCheck; }
    void SetAutoCheck(bool autoCheck);

    int Count() const noexcept { return static_cast<int>(m_items.size()); }
    TMenuItem* Items(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    TMenuItem* Parent() const noexcept { return m_parent; }
    // Appends `item` as the last entry of this item's sub-menu.
    void Add(TMenuItem* item);

    // Checks the item when it checks itself (AutoCheck), then runs OnClick, as
    // choosing the item does.
    void Click();
    TNotifyEvent OnClick;

    struct Backend;
    // The item's entry in the toolkit; null when the program has none.
    Backend* Handle() const noexcept { return m_backend.get(); }

private:
    void remove(TMenuItem* item) noexcept;
    void changed();
    // Clears the other checked radio items of this item's group.
    void uncheckGroup();

    std::string m_caption;
    std::string m_shortCut;
    bool m_enabled = true;
    bool m_checked = false;
    bool m_radioItem = false;
    bool m_autoCheck = false;
    int m_groupIndex = 0;
    std::vector<TMenuItem*> m_items;
    TMenuItem* m_parent = nullptr;
    std::unique_ptr<Backend> m_backend;
};

// A window's menu bar; its Items are the menus on the bar.
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    TMenuItem* Items() const noexcept { return m_items; }

private:
    TMenuItem* m_items;  // owned as a component
};

// Shows the busy cursor over the program's windows while it lives. Nests: the
// cursor comes back when the outermost one goes.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool m_shown = false;
};

}  // namespace classlib
