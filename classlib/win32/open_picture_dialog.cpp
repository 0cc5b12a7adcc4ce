#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "backend.h"
#include "dialogs/file_types.h"

#include <commdlg.h>  // after windows.h, which they need first
#include <dlgs.h>

namespace classlib::win32 {
namespace {

constexpr int kPaneWidth = 200;  // pixels, right of the system's own controls
constexpr int kMargin = 8;
constexpr int kCaptionId = 0x5001;
constexpr int kViewId = 0x5002;
constexpr int kPreviewId = 0x5003;
constexpr const wchar_t* kViewClass = L"QuillmerePicturePreview";
constexpr UINT kUpdate = WM_APP + 1;

// A picture drawn by GDI into our own pixels, read back one pixel at a time.
struct Drawn {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Draws `draw` into a width × height picture on the dialog's colour.
template <class Draw>
std::optional<Drawn> drawPicture(int width, int height, Draw&& draw)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const BITMAPINFO info = topDown32(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return std::nullopt;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    const bool drawnOk = draw(dc, all);
    GdiFlush();
    Drawn out;
    if (drawnOk) {
        out.width = width;
        out.height = height;
        const auto* words = static_cast<const std::uint32_t*>(bits);
        out.pixels.assign(words, words + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    if (!drawnOk)
        return std::nullopt;
    return out;
}

// The picture of `size` whose pixels come from `drawn`, which may be smaller.
preview::Picture pictureFrom(Size size, Drawn drawn)
{
    auto shared = std::make_shared<Drawn>(std::move(drawn));
    return {size, [shared, size](int x, int y) {
                const int dx = static_cast<int>(std::int64_t{x} * shared->width / size.width);
                const int dy = static_cast<int>(std::int64_t{y} * shared->height / size.height);
                return 0xFF000000u | shared->pixels[static_cast<std::size_t>(dy) * shared->width + dx];
            }};
}

// Metafiles of any size are drawn no larger than this for the pane.
constexpr int kMaxDrawn = 1024;

std::optional<preview::Picture> drawMetafile(HENHMETAFILE metafile, Size size)
{
    if (size.width <= 0 || size.height <= 0)
        return std::nullopt;
    const double shrink = std::min(1.0, double(kMaxDrawn) / std::max(size.width, size.height));
    const int width = std::max(1, static_cast<int>(size.width * shrink));
    const int height = std::max(1, static_cast<int>(size.height * shrink));
    std::optional<Drawn> drawn =
        drawPicture(width, height, [&](HDC dc, const RECT& all) { return PlayEnhMetaFile(dc, metafile, &all) != 0; });
    if (!drawn)
        return std::nullopt;
    return pictureFrom(size, std::move(*drawn));
}

std::optional<preview::Picture> readEnhancedMetafile(const std::string& path)
{
    HENHMETAFILE metafile = GetEnhMetaFileW(widen(path).c_str());
    if (!metafile)
        return std::nullopt;
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(metafile, sizeof header, &header);
    // The frame is in hundredths of a millimetre; the screen sets the pixels.
    const int ppi = screenPixelsPerInch();
    const Size size{static_cast<int>(std::lround((header.rclFrame.right - header.rclFrame.left) * ppi / 2540.0)),
                    static_cast<int>(std::lround((header.rclFrame.bottom - header.rclFrame.top) * ppi / 2540.0))};
    std::optional<preview::Picture> picture = drawMetafile(metafile, size);
    DeleteEnhMetaFile(metafile);
    return picture;
}

// A placeable metafile: a 22-byte header giving the picture's box and units per
// inch, then a Windows metafile.
std::optional<preview::Picture> readPlaceableMetafile(const std::string& path)
{
    std::ifstream file(std::filesystem::path(widen(path)), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    constexpr std::size_t kHeader = 22;
    if (bytes.size() <= kHeader)
        return std::nullopt;
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    const auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(u16(at)); };
    if (u16(0) != 0xCDD7 || u16(2) != 0x9AC6)
        return std::nullopt;
    const int width = i16(10) - i16(6);
    const int height = i16(12) - i16(8);
    const int unitsPerInch = u16(14);
    if (width <= 0 || height <= 0 || unitsPerInch == 0)
        return std::nullopt;
    METAFILEPICT picture{MM_ANISOTROPIC, width * 2540 / unitsPerInch, height * 2540 / unitsPerInch, nullptr};
    HENHMETAFILE metafile =
        SetWinMetaFileBits(static_cast<UINT>(bytes.size() - kHeader), bytes.data() + kHeader, nullptr, &picture);
    if (!metafile)
        return std::nullopt;
    const int ppi = screenPixelsPerInch();
    std::optional<preview::Picture> result =
        drawMetafile(metafile, {width * ppi / unitsPerInch, height * ppi / unitsPerInch});
    DeleteEnhMetaFile(metafile);
    return result;
}

}  // namespace

std::optional<preview::Picture> readIcon(const std::string& path)
{
    auto icon = static_cast<HICON>(LoadImageW(nullptr, widen(path).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    if (!icon)
        return std::nullopt;
    ICONINFO parts{};
    std::optional<preview::Picture> result;
    if (GetIconInfo(icon, &parts)) {
        BITMAP bitmap{};
        GetObjectW(parts.hbmColor ? parts.hbmColor : parts.hbmMask, sizeof bitmap, &bitmap);
        const int width = bitmap.bmWidth;
        const int height = parts.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
        if (std::optional<Drawn> drawn = drawPicture(width, height, [&](HDC dc, const RECT&) {
                return DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL) != 0;
            }))
            result = pictureFrom({width, height}, std::move(*drawn));
        if (parts.hbmColor)
            DeleteObject(parts.hbmColor);
        if (parts.hbmMask)
            DeleteObject(parts.hbmMask);
    }
    DestroyIcon(icon);
    return result;
}

std::optional<preview::Picture> readMetafile(const std::string& path)
{
    if (std::optional<preview::Picture> picture = readEnhancedMetafile(path))
        return picture;
    return readPlaceableMetafile(path);
}

namespace {

// Paints a preview's picture, or its placeholder text: fitted to the pane, or
// in the larger window at 1:1 where it fits and scaled down where it doesn't.
void paintPreview(HWND hwnd, const preview::PicturePreview& preview, bool enlarge)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT area;
    GetClientRect(hwnd, &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    const preview::Picture* picture = preview.picture();
    const Rect rect = enlarge || !picture ? preview.imageRect({area.right, area.bottom})
                                          : preview::shownRect(picture->size, {area.right, area.bottom});
    if (!picture || rect.empty()) {
        const std::wstring text = widen(preview.placeholder());
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
    } else {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
        sampleScaled(*picture, {rect.width, rect.height}, pixels.data(), rect.width);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = rect.width;
        info.bmiHeader.biHeight = -rect.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, rect.left, rect.top, rect.width, rect.height, 0, 0, rect.width, rect.height, pixels.data(),
                      &info, DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(hwnd, &ps);
}

// The room the Preview window takes at most, three quarters of the work area:
// the largest a bitmap is read for the pane.
Size previewRoom()
{
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const Size room{(work.right - work.left) * 3 / 4, (work.bottom - work.top) * 3 / 4};
    return room.width > 0 && room.height > 0 ? room : preview::kDefaultRoom;
}

// The one open or save dialog up at a time.
struct Pane {
    preview::PicturePreview preview{readIcon, preview::bitmapReader(previewRoom()), readMetafile};
    HWND hook = nullptr;
    HWND dialog = nullptr;
    HWND caption = nullptr;
    HWND view = nullptr;
    HWND button = nullptr;
    HWND window = nullptr;  // the larger preview, once opened
    WNDPROC dialogProcedure = nullptr;
    std::optional<std::string> shown;  // the path previewed; none before the first
    // A save dialog whose extension follows the chosen type; empty otherwise.
    std::vector<FileType> types;
    std::string defaultExt;
};

// The extension type `index` (from 0) gives a typed name, or the default.
std::string extensionFor(const Pane& pane, std::size_t index)
{
    const std::string own = index < pane.types.size() ? TypeExtension(pane.types[index]) : std::string();
    return own.empty() ? pane.defaultExt : own;
}

// The user picked another type: its extension is the one added to a name typed
// without, and a name carrying another type's extension takes this one's.
void followType(const Pane& pane, std::size_t index)
{
    const std::wstring extension = widen(extensionFor(pane, index));
    SendMessageW(pane.dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(extension.c_str()));
    std::wstring typed(32768, L'\0');
    const LRESULT length = SendMessageW(pane.dialog, CDM_GETSPEC, static_cast<WPARAM>(typed.size()),
                                        reinterpret_cast<LPARAM>(typed.data()));
    if (length <= 1)
        return;
    typed.resize(static_cast<std::size_t>(length - 1));
    const std::string renamed = NameForType(narrow(typed), pane.types, index);
    if (renamed != narrow(typed)) {
        const std::wstring name = widen(renamed);
        HWND box = GetDlgItem(pane.dialog, cmb13);
        SendMessageW(pane.dialog, CDM_SETCONTROLTEXT, box ? cmb13 : edt1, reinterpret_cast<LPARAM>(name.c_str()));
    }
}
Pane* g_pane = nullptr;

LRESULT CALLBACK viewProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return guarded(hwnd, message, wParam, lParam, [&]() -> LRESULT {
        switch (message) {
        case WM_PAINT:
            if (g_pane) {
                paintPreview(hwnd, g_pane->preview, hwnd != g_pane->window);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // A look, then back to the dialog with the keys that end a dialog.
            if (g_pane && hwnd == g_pane->window && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
                ShowWindow(hwnd, SW_HIDE);
                SetActiveWindow(g_pane->dialog);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_CLOSE:
            // The larger window only hides: the dialog owns it and ends it.
            if (g_pane && hwnd == g_pane->window) {
                ShowWindow(hwnd, SW_HIDE);
                return 0;
            }
            break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    });
}

void showPath(Pane& pane, const std::string& path)
{
    if (pane.shown == path)
        return;
    pane.shown = path;
    if (path.empty())
        pane.preview.clear();
    else
        pane.preview.select(path);
    SetWindowTextW(pane.caption, widen(pane.preview.caption()).c_str());
    EnableWindow(pane.button, pane.preview.hasPicture());
    InvalidateRect(pane.view, nullptr, FALSE);
    if (pane.window)
        InvalidateRect(pane.window, nullptr, FALSE);
}

std::wstring dialogText(HWND dialog, UINT message)
{
    std::wstring text(32768, L'\0');
    const LRESULT length = SendMessageW(dialog, message, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length > 1 ? static_cast<std::size_t>(length) - 1 : 0);
    return text;
}

// The file the dialog would take now: the name in its name box (a selected
// file puts its name there), in the current folder unless it is a full path.
std::string selectedPath(HWND dialog)
{
    std::wstring path = dialogText(dialog, CDM_GETSPEC);
    if (path.empty())
        return {};
    const bool full = (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
                      path.starts_with(L"\\\\");
    if (!full) {
        std::wstring folder = dialogText(dialog, CDM_GETFOLDERPATH);
        if (!folder.empty() && folder.back() != L'\\')
            folder += L'\\';
        path = folder + path;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return narrow(path);
}

void layOut(Pane& pane)
{
    RECT client;
    GetClientRect(pane.hook, &client);
    const int left = client.right - kPaneWidth - kMargin;
    const int captionHeight = 16;
    const int buttonHeight = 23;
    const int top = kMargin;
    const int bottom = client.bottom - kMargin;
    MoveWindow(pane.caption, left, top, kPaneWidth, captionHeight, TRUE);
    MoveWindow(pane.view, left, top + captionHeight + 4, kPaneWidth,
               std::max(0, bottom - buttonHeight - 4 - (top + captionHeight + 4)), TRUE);
    MoveWindow(pane.button, left + kPaneWidth - 75, bottom - buttonHeight, 75, buttonHeight, TRUE);
}

void openPreviewWindow(Pane& pane)
{
    const preview::Picture* picture = pane.preview.picture();
    if (!picture)
        return;
    if (!pane.window) {
        pane.window = CreateWindowExW(WS_EX_TOOLWINDOW, kViewClass, L"Preview", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 320, 240, pane.dialog, nullptr, instance(), nullptr);
        if (!pane.window)
            return;
    }
    // The picture at 1:1 where the room holds it, scaled down with its aspect
    // kept where it doesn't; the window over the middle of the dialog.
    const Rect shown = preview::shownRect(picture->size, previewRoom());
    RECT outer{0, 0, std::max(shown.width, 320), std::max(shown.height, 240)};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_TOOLWINDOW);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    RECT dialog;
    GetWindowRect(pane.dialog, &dialog);
    SetWindowPos(pane.window, nullptr, (dialog.left + dialog.right - width) / 2, (dialog.top + dialog.bottom - height) / 2,
                 width, height, SWP_NOZORDER);
    ShowWindow(pane.window, SW_SHOW);
    SetForegroundWindow(pane.window);
    InvalidateRect(pane.window, nullptr, FALSE);
}

// The system dialog's own procedure, watched for a typed name.
LRESULT CALLBACK dialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    WNDPROC original = g_pane ? g_pane->dialogProcedure : nullptr;
    if (message == WM_COMMAND && g_pane) {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if ((id == edt1 && code == EN_CHANGE) || (id == cmb13 && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)))
            PostMessageW(g_pane->hook, kUpdate, 0, 0);
    }
    return original ? CallWindowProcW(original, hwnd, message, wParam, lParam)
                    : DefWindowProcW(hwnd, message, wParam, lParam);
}

UINT_PTR CALLBACK hookProcedure(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    try {
        switch (message) {
        case WM_INITDIALOG: {
            Pane& pane = *g_pane;
            pane.hook = hook;
            pane.dialog = GetParent(hook);
            registerClass(kViewClass, viewProcedure);
            HFONT font = reinterpret_cast<HFONT>(SendMessageW(pane.dialog, WM_GETFONT, 0, 0));
            pane.caption = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, hook,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCaptionId)), instance(), nullptr);
            pane.view = CreateWindowExW(WS_EX_STATICEDGE, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hook,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewId)), instance(), nullptr);
            pane.button = CreateWindowExW(0, L"BUTTON", L"Preview", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                          0, 0, 0, 0, hook, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPreviewId)),
                                          instance(), nullptr);
            for (HWND control : {pane.caption, pane.button})
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            pane.dialogProcedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                pane.dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dialogProcedure)));
            showPath(pane, {});
            layOut(pane);
            return TRUE;
        }
        case WM_SIZE:
            if (g_pane)
                layOut(*g_pane);
            return FALSE;
        case WM_COMMAND:
            if (g_pane && LOWORD(wParam) == kPreviewId && HIWORD(wParam) == BN_CLICKED)
                openPreviewWindow(*g_pane);
            return FALSE;
        case kUpdate:
            if (g_pane)
                showPath(*g_pane, selectedPath(g_pane->dialog));
            return TRUE;
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
            if (!g_pane)
                return FALSE;
            if (notice->hdr.code == CDN_INITDONE) {
                // The name is what one types first, as the dialog without a pane has it.
                HWND name = GetDlgItem(g_pane->dialog, cmb13);
                SetFocus(name ? name : GetDlgItem(g_pane->dialog, edt1));
            }
            if (notice->hdr.code == CDN_TYPECHANGE && !g_pane->types.empty())
                followType(*g_pane, notice->lpOFN->nFilterIndex > 0 ? notice->lpOFN->nFilterIndex - 1 : 0);
            if (notice->hdr.code == CDN_SELCHANGE || notice->hdr.code == CDN_FOLDERCHANGE ||
                notice->hdr.code == CDN_INITDONE)
                showPath(*g_pane, selectedPath(g_pane->dialog));
            return FALSE;
        }
        case WM_DESTROY:
            if (g_pane) {
                if (g_pane->dialogProcedure)
                    SetWindowLongPtrW(g_pane->dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pane->dialogProcedure));
                g_pane->dialogProcedure = nullptr;
                if (g_pane->window)
                    DestroyWindow(g_pane->window);
                g_pane->window = nullptr;
            }
            return FALSE;
        }
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
    return FALSE;
}

// The child dialog that holds the pane: the system's controls go where its one
// item, stc32, lies, and the pane takes the room to their right.
std::vector<WORD> paneTemplate()
{
    std::vector<WORD> words;
    const auto dword = [&](DWORD value) {
        words.push_back(LOWORD(value));
        words.push_back(HIWORD(value));
    };
    dword(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL);  // style
    dword(0);                                                                 // extended style
    words.push_back(1);                                                       // one item
    words.push_back(0);                                                       // x
    words.push_back(0);                                                       // y
    words.push_back(static_cast<WORD>((kPaneWidth + 2 * kMargin) / 2));          // cx: a template without its own font has dialog units of about two pixels
    words.push_back(1);                                                       // cy
    words.push_back(0);                                                       // no menu
    words.push_back(0);                                                       // the standard class
    words.push_back(0);                                                       // no title
    if (words.size() % 2)
        words.push_back(0);  // items start on a DWORD
    dword(WS_CHILD);
    dword(0);
    words.push_back(0);
    words.push_back(0);
    words.push_back(1);
    words.push_back(1);
    words.push_back(stc32);
    words.push_back(0xFFFF);
    words.push_back(0x0082);  // STATIC
    words.push_back(0);       // no text
    words.push_back(0);       // no creation data
    return words;
}

// "Name (patterns)|patterns|..." as the system's list wants it: pairs ending in "\0", and a "\0" after them all.
std::wstring systemFilter(const std::string& filter)
{
    std::wstring out;
    for (const FileType& type : ParseFilter(filter)) {
        out += widen(type.label);
        out += L'\0';
        std::string patterns;
        for (const std::string& pattern : type.patterns) {
            if (!patterns.empty())
                patterns += ';';
            patterns += pattern;
        }
        out += widen(patterns);
        out += L'\0';
    }
    out += L'\0';
    return out;
}

}  // namespace

bool executeFileDialog(TOpenPictureDialog& component, bool save)
{
    const std::wstring filter = systemFilter(component.Filter());
    Pane pane;
    if (save && !component.DefaultExt().empty()) {
        pane.types = ParseFilter(component.Filter());
        pane.defaultExt = component.DefaultExt();
    }
    const std::wstring extension =
        widen(pane.types.empty() ? component.DefaultExt()
                                 : extensionFor(pane, static_cast<std::size_t>(std::max(component.FilterIndex(), 1) - 1)));
    std::wstring file = widen(component.FileName());
    file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');

    const std::vector<WORD> words = paneTemplate();
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, words.size() * sizeof(WORD));
    if (!memory)
        throw Exception("Out of memory");
    std::copy(words.begin(), words.end(), static_cast<WORD*>(memory));

    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    HWND owner = GetActiveWindow();
    request.hwndOwner = owner;
    request.hInstance = static_cast<HINSTANCE>(memory);
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = static_cast<DWORD>(std::max(component.FilterIndex(), 1));
    request.lpstrFile = file.data();
    request.nMaxFile = static_cast<DWORD>(file.size());
    request.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    request.lpfnHook = hookProcedure;
    // The program reads and writes only what the user names: no recent documents,
    // and the working folder stays as it was.
    request.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE | OFN_ENABLESIZING | OFN_HIDEREADONLY |
                 OFN_DONTADDTORECENT | OFN_NOCHANGEDIR;
    if (save)
        request.Flags |= OFN_OVERWRITEPROMPT;

    g_pane = &pane;
    const BOOL chosen = save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request);
    g_pane = nullptr;
    GlobalFree(memory);
    if (!chosen) {
        if (const DWORD error = CommDlgExtendedError(); error != 0)
            throw Exception("The file dialog failed (error " + std::to_string(error) + ")");
        return false;
    }
    component.SetFileName(narrow(request.lpstrFile));
    component.SetFilterIndex(static_cast<int>(request.nFilterIndex));
    return true;
}

}  // namespace classlib::win32
