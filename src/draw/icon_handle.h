#pragma once
// Windows only: a drawn picture as an icon handle for the window and the notification area
// (raster_gdiplus.cpp).
#include <windows.h>

#include "draw/picture.h"

namespace tarvelle {

// A new icon owned by the caller (DestroyIcon), or nullptr when GDI+ refuses.
HICON create_icon_handle(const IconImage& image);

}  // namespace tarvelle
