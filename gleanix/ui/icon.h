#pragma once

#include <wx/icon.h>

namespace gleanix {
wxIcon AppIcon();
}  // namespace gleanix
