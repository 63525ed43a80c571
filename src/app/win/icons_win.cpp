#include "app/win/icons_win.h"

// GDI+ through its flat interface; its headers need the COM declarations first.
#include <objidl.h>
#include <gdiplus.h>

namespace tarvelle::win_edge {

HICON icon_from_image(const IconImage& image) {
  if (image.empty()) return nullptr;
  // 32bppARGB is straight alpha stored B, G, R, A: the picture's own layout. GDI+ only reads
  // the rows while the bitmap lives.
  Gdiplus::GpBitmap* bitmap = nullptr;
  auto* rows = const_cast<BYTE*>(image.bgra.data());
  if (Gdiplus::DllExports::GdipCreateBitmapFromScan0(image.size, image.size, image.size * 4, PixelFormat32bppARGB, rows,
                                                     &bitmap) != Gdiplus::Ok)
    return nullptr;
  HICON icon = nullptr;
  if (Gdiplus::DllExports::GdipCreateHICONFromBitmap(bitmap, &icon) != Gdiplus::Ok) icon = nullptr;
  Gdiplus::DllExports::GdipDisposeImage(bitmap);
  return icon;
}

HICON IconCache::get(const IconImage& image) {
  if (icon_ && image == image_) return icon_.get();
  OwnedIcon fresh(icon_from_image(image));
  if (!fresh) return icon_.get();  // keep showing the previous picture
  icon_ = std::move(fresh);
  image_ = image;
  return icon_.get();
}

}  // namespace tarvelle::win_edge
