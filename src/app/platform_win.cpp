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
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length ? std::string(buffer, length) : "Windows error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

bool set_dpi_awareness_system() { return SUCCEEDED(SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE)); }

bool set_app_user_model_id(const std::wstring& id) {
  return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(id.c_str()));
}

bool open_with_default_app(const std::wstring& path, std::string* error) {
  const auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return true;
  if (error) *error = last_error_text(static_cast<DWORD>(result));
  return false;
}

}  // namespace trivora::win
