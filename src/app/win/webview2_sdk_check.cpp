// Built only with WEBVIEW2_SDK_DIR: compares our declarations of the web view's interfaces with
// the SDK's own header. The compiler checks every vtable's size and the position and shape of
// every slot the host calls or implements (the SDK's C vtable structs, hence CINTERFACE); the
// program then compares every IID and fails when one differs.
#define CINTERFACE
#include <windows.h>

#include <WebView2.h>

#include <array>
#include <cstddef>
#include <cstdio>

#include "app/win/webview2_abi.h"

namespace {

namespace ours = tarvelle::wv2;

// The size of a slot's result and of each argument after the interface pointer.
template <class F>
struct Shape;
template <class R, class Self, class... Args>
struct Shape<R (*)(Self, Args...)> {
  static constexpr std::array<size_t, sizeof...(Args) + 1> sizes{sizeof(R), sizeof(Args)...};
};

template <class A, class B>
constexpr bool same_shape() {
  if constexpr (Shape<A>::sizes.size() != Shape<B>::sizes.size()) {
    return false;
  } else {
    return Shape<A>::sizes == Shape<B>::sizes;
  }
}

#define TARVELLE_SDK_SIZE(I, SLOTS) \
  static_assert(sizeof(ours::I##Vtbl) == sizeof(::I##Vtbl), #I ": the SDK has another number of slots");
#define TARVELLE_SDK_SLOT(I, N, M)                                                                    \
  static_assert(offsetof(ours::I##Vtbl, M) == offsetof(::I##Vtbl, M), #I "::" #M ": another slot"); \
  static_assert(same_shape<decltype(ours::I##Vtbl::M), decltype(::I##Vtbl::M)>(), #I "::" #M ": another signature");
TARVELLE_WV2_INTERFACES(TARVELLE_SDK_SIZE)
TARVELLE_WV2_CALLED_SLOTS(TARVELLE_SDK_SLOT)

struct IidPair {
  const char* name;
  const ours::Iid& ours;
  const GUID& sdk;
};

#define TARVELLE_SDK_IID(I, SLOTS) IidPair{#I, ours::IID_##I, ::IID_##I},
// ICoreWebView2_2 and Settings2 are only bases here; their IIDs are still the SDK's.
const IidPair IIDS[] = {TARVELLE_WV2_INTERFACES(TARVELLE_SDK_IID)};

}  // namespace

int main() {
  int wrong = 0;
  for (const IidPair& pair : IIDS) {
    if (!ours::same_iid(pair.ours, pair.sdk)) {
      std::fprintf(stderr, "%s: the SDK's IID differs\n", pair.name);
      ++wrong;
    }
  }
  std::printf("%zu interfaces checked against the SDK, %d with another IID\n", std::size(IIDS), wrong);
  return wrong == 0 ? 0 : 1;
}
