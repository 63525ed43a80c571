#pragma once
// Drawn pictures as icon handles (create_icon_handle, draw/icon_handle.h) for the window and
// the notification area, owned and destroyed here.
#include <windows.h>

#include <utility>

#include "app/desktop.h"

namespace tarvelle::win_edge {

// Owns one icon handle and destroys it.
class OwnedIcon {
 public:
  OwnedIcon() = default;
  explicit OwnedIcon(HICON icon) : icon_(icon) {}
  ~OwnedIcon() { reset(); }
  OwnedIcon(OwnedIcon&& other) noexcept : icon_(std::exchange(other.icon_, nullptr)) {}
  OwnedIcon& operator=(OwnedIcon&& other) noexcept {
    if (this != &other) {
      reset();
      icon_ = std::exchange(other.icon_, nullptr);
    }
    return *this;
  }
  OwnedIcon(const OwnedIcon&) = delete;
  OwnedIcon& operator=(const OwnedIcon&) = delete;

  HICON get() const { return icon_; }
  explicit operator bool() const { return icon_ != nullptr; }
  void reset() {
    if (icon_) DestroyIcon(icon_);  // a failure leaves nothing to do
    icon_ = nullptr;
  }

 private:
  HICON icon_ = nullptr;
};

// The handle of the last picture asked for, made again only when the picture changes.
class IconCache {
 public:
  HICON get(const IconImage& image);

 private:
  IconImage image_;
  OwnedIcon icon_;
};

}  // namespace tarvelle::win_edge
