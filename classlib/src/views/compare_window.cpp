/*
 * Joins the compare window component to its session, which holds what is shown, and to the toolkit
 * handle that draws it. The setters change the session or the component's own fields first and
 * then notify the handle, which repaints from that state. Without a handle the state is still
 * kept. Shortcuts and dropped files go to the owner when it is a form.
 */
#include "classlib/compare_window.h"

#include "classlib/controls.h"
#include "classlib/forms.h"
#include "controls/shortcut.h"
#include "graphics/bitmap.h"
#include "views/compare_view.h"
#include "widgetset/widgetset.h"

namespace classlib {

// The session is made before the handle, because the back end is given this window and draws from
// its session.
TCompareWindow::TCompareWindow(TComponent* owner) : TComponent(owner), m_session(std::make_unique<compare::Session>())
{
    if (WidgetSet* widgets = widgetSet())
        m_handle = widgets->createCompareWindow(*this);
}

// Defaulted here, where the session and Backend are complete types, as deleting them requires.
TCompareWindow::~TCompareWindow() = default;

void TCompareWindow::SetPictures(const TBitmap* source, const TBitmap* converted)
{
    // A missing bitmap and an empty one both become a null snapshot, which the session takes as no
    // picture.
    const auto pixelsOf = [](const TBitmap* bitmap) {
        return bitmap && !bitmap->Empty() ? bitmap->Pixels() : nullptr;
    };
    m_session->setPictures(pixelsOf(source), pixelsOf(converted));
    if (m_handle)
        m_handle->picturesChanged();
}

void TCompareWindow::SetWordSettings(colour::Cut cut, bool bgrPanel)
{
    m_cut = cut;
    m_bgrPanel = bgrPanel;
    m_session->setWords({cut, bgrPanel});
    if (m_handle)
        m_handle->picturesChanged();
}

void TCompareWindow::SetFileName(const std::string& fileName)
{
    m_fileName = fileName;
    if (m_handle)
        m_handle->picturesChanged();
}

std::string TCompareWindow::Title() const
{
#ifdef _WIN32
    const std::size_t folder = m_fileName.find_last_of("/\\:");
#else
    const std::size_t folder = m_fileName.rfind('/');
#endif
    // For "pictures/cat.bmp" the separator is at 8, so the name is "cat.bmp". A path ending in a
    // separator leaves it empty, and the title is then plain "Compare".
    const std::string name = folder == std::string::npos ? m_fileName : m_fileName.substr(folder + 1);
    return name.empty() ? "Compare" : "Compare: " + name;
}

namespace {

TForm* ownerForm(const TCompareWindow& window)
{
    return dynamic_cast<TForm*>(window.Owner());
}

// Searches depth first and returns the first match. An item with a submenu is only descended into;
// its own shortcut is not compared.
TMenuItem* itemWithShortCut(TMenuItem& menu, const ShortCutKey& key)
{
    for (int i = 0; i < menu.Count(); ++i) {
        TMenuItem& item = *menu.Items(i);
        if (item.Count() > 0) {
            if (TMenuItem* found = itemWithShortCut(item, key))
                return found;
            continue;
        }
        if (item.ShortCut().empty())
            continue;
        const ShortCutKey its = ParseShortCut(item.ShortCut());
        if (its.key == key.key && its.ctrl == key.ctrl && its.shift == key.shift && its.alt == key.alt)
            return &item;
    }
    return nullptr;
}

}  // namespace

bool TCompareWindow::RunShortCut(const std::string& shortCut)
{
    TForm* form = ownerForm(*this);
    if (!form || !form->Menu())
        return false;
    TMenuItem* item = itemWithShortCut(*form->Menu()->Items(), ParseShortCut(shortCut));
    if (!item)
        return false;
    // As the form's own shortcuts: a greyed item does nothing, and none starts
    // in the middle of a command whose dialog is up.
    if (item->Enabled() && !HandlerRunning())
        DispatchEvent([item](TObject*) { item->Click(); }, item);
    // True also when the item was greyed or a handler was running: the key belongs to the menu,
    // even though nothing ran.
    return true;
}

bool TCompareWindow::TakesDrops() const
{
    const TForm* form = ownerForm(*this);
    return form && form->OnDropFiles();
}

void TCompareWindow::DropFiles(const std::vector<std::string>& files)
{
    TForm* form = ownerForm(*this);
    // A drop that arrives while a handler runs is discarded, not kept for later.
    if (!form || !form->OnDropFiles() || files.empty() || HandlerRunning())
        return;
    const TForm::TDropFilesEvent& handler = form->OnDropFiles();
    DispatchEvent([&](TObject* Sender) { handler(Sender, files); }, form);
}

void TCompareWindow::Show()
{
    if (m_handle)
        m_handle->show();
}

bool TCompareWindow::Visible() const
{
    return m_handle && m_handle->visible();
}

}  // namespace classlib
