#pragma once

#include "testing/temp_dir.h"

namespace core_testing {

// A fresh folder under the system's temporary folder, removed with the object.
using TempDir = testing_support::TempDir;

}  // namespace core_testing
