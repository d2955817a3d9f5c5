// The one piece of the compiler's COM support library that mingw-w64 lacks
// and the UnRAR sources use (comutil.h's _bstr_t built from an 8-bit string).
#include <windows.h>
#include <oleauto.h>
#include <comutil.h>

namespace _com_util {

BSTR WINAPI ConvertStringToBSTR(const char* text)
{
    if (text == nullptr) return nullptr;
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return nullptr;
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length - 1));
    if (result == nullptr) return nullptr;
    MultiByteToWideChar(CP_ACP, 0, text, -1, result, length);
    return result;
}

}  // namespace _com_util
