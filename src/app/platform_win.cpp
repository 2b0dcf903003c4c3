/*
 * Implements the Windows calls behind the platform layer: DPI awareness, the taskbar app id, and
 * opening a file with its associated application. Each call reports success as a bool. Opening a
 * file also turns a ShellExecuteW failure into readable text. The shell's SE_ERR_ codes get fixed
 * messages, and other codes go to the system message table.
 */
#include "app/platform_win.h"

// windows.h first: the shell headers need what it defines.
#include <windows.h>

#include <shellapi.h>
#include <shellscalingapi.h>
#include <shobjidl.h>

namespace trivora::win {

namespace {

std::string last_error_text(DWORD code) {
  char* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer in
  // buffer, which is why the buffer's address is cast. LocalFree releases it below. Language id 0
  // lets the system choose the language.
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  // A code with no system message gives length 0, so the text falls back to "Windows error"
  // followed by the number.
  std::string text = length ? std::string(buffer, length) : "Windows error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// ShellExecuteW answers 32 or less on failure: a few Windows error codes,
// and the shell's own SE_ERR_ codes, which FormatMessage knows nothing of.
std::string shell_execute_error_text(INT_PTR code) {
  switch (code) {
    // ShellExecuteW returns 0 itself when memory or resources run out, so 0 gets its own message
    // instead of going to FormatMessage.
    case 0: return "The system is out of memory or resources.";
    case SE_ERR_SHARE: return "A sharing violation occurred.";
    case SE_ERR_ASSOCINCOMPLETE: return "The file name association is incomplete or invalid.";
    case SE_ERR_DDETIMEOUT: return "The DDE transaction could not be completed because the request timed out.";
    case SE_ERR_DDEFAIL: return "The DDE transaction failed.";
    case SE_ERR_DDEBUSY:
      return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case SE_ERR_NOASSOC: return "There is no application associated with the given file name extension.";
    case SE_ERR_DLLNOTFOUND: return "The specified DLL was not found.";
    // The remaining values, such as ERROR_FILE_NOT_FOUND, are ordinary Windows error codes that
    // FormatMessage can describe.
    default: return last_error_text(static_cast<DWORD>(code));
  }
}

}  // namespace

// Any failing HRESULT becomes false, for example when the process's awareness was already set.
bool set_dpi_awareness_system() { return SUCCEEDED(SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE)); }

bool set_app_user_model_id(const std::wstring& id) {
  return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(id.c_str()));
}

bool open_with_default_app(const std::wstring& path, std::string* error) {
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // A result above 32 means the shell accepted the request. On success error is left untouched,
  // and a null error skips the text.
  if (result > 32) return true;
  if (error) *error = shell_execute_error_text(result);
  return false;
}

}  // namespace trivora::win
