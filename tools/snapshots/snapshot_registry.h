#pragma once

#include <QString>

#include <functional>
#include <map>
#include <string>

namespace trivora::snapshots {

// A renderer writes its PNG files into the folder and answers success.
using Renderer = std::function<bool(const QString& out_dir)>;

inline std::map<std::string, Renderer>& registry() {
  static std::map<std::string, Renderer> renderers;
  return renderers;
}

// Each snapshot file registers itself with a static instance of this.
struct Register {
  Register(const std::string& name, Renderer renderer) { registry()[name] = std::move(renderer); }
};

}  // namespace trivora::snapshots
