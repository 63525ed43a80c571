/*
 * Returns the cached icon while the picture is equal, and replaces handle and picture together
 * once a new handle exists.
 */
#include "app/win/icons_win.h"

#include "draw/icon_handle.h"

namespace tarvelle::win_edge {

HICON IconCache::get(const IconImage& image) {
  if (icon_ && image == image_) return icon_.get();
  OwnedIcon fresh(create_icon_handle(image));
  if (!fresh) return icon_.get();  // keep showing the previous picture
  icon_ = std::move(fresh);
  image_ = image;
  return icon_.get();
}

}  // namespace tarvelle::win_edge
