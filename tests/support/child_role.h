#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace trivora::testing {

// A test can run part of itself in a child process that it then kills: the
// child is this same test program, started with TRIVORA_CHILD_ROLE naming a
// role registered here, and its main() runs that role instead of the tests.
using ChildRole = int (*)();

// Call from a namespace-scope initialiser in the test file.
bool register_child_role(const char* name, ChildRole role);

// The environment that makes this test program run `role`.
QProcessEnvironment child_role_environment(const char* role);

// Runs the role the environment names; nothing when none is named.
std::optional<int> run_child_role();

}  // namespace trivora::testing
