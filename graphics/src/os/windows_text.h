#pragma once

// Where UTF-8 text meets the Windows API, which takes UTF-16.

#include <string>

namespace classlib::os {

// `text` as UTF-16; throws Exception when it is not valid UTF-8.
std::wstring widen(const std::string& text);

// `text` (UTF-16) as UTF-8, any unpaired surrogate replaced.
std::string narrow(const std::wstring& text);

// A path for the wide file functions: widened, and for a name longer than the
// old 260-character limit made absolute with the \\?\ prefix, which lifts it.
std::wstring widePath(const std::string& path);

// The system's words for an error code from GetLastError, without the final
// full stop and line break; the number itself when the system has none.
std::string systemReason(unsigned long error);

}  // namespace classlib::os
