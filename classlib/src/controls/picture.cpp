/*
 * Creates a picture's bitmap on first request and passes its changes on with the picture as
 * sender; asking HasPicture creates nothing, while Assign does, even for an empty source.
 */
#include "classlib/controls.h"

namespace classlib {

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap()
{
    if (!m_bitmap) {
        m_bitmap = std::make_unique<TBitmap>();
        m_bitmap->OnChange = [this](TObject*) {
            if (OnChange)
                OnChange(this);
        };
    }
    return m_bitmap.get();
}

bool TPicture::HasPicture() const noexcept
{
    return m_bitmap && !m_bitmap->Empty();
}

void TPicture::Assign(const TBitmap* source)
{
    Bitmap()->Assign(source);
}

}  // namespace classlib
