#pragma once

// Windows services, kept free of Qt so the file builds with a bare
// Windows toolchain. Each call answers whether it worked; failures carry the
// system's own message where one exists.

#include <string>

namespace trivora::win {

bool set_dpi_awareness_system();
bool set_app_user_model_id(const std::wstring& id);
bool open_with_default_app(const std::wstring& path, std::string* error);

}  // namespace trivora::win
