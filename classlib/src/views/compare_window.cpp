#include "classlib/compare_window.h"

#include "graphics/bitmap.h"
#include "views/compare_view.h"
#include "widgetset/widgetset.h"

namespace classlib {

TCompareWindow::TCompareWindow(TComponent* owner) : TComponent(owner), m_session(std::make_unique<compare::Session>())
{
    if (WidgetSet* widgets = widgetSet())
        m_handle = widgets->createCompareWindow(*this);
}

TCompareWindow::~TCompareWindow() = default;

void TCompareWindow::SetPictures(const TBitmap* source, const TBitmap* converted)
{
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
