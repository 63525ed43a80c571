// Built only with WEBVIEW2_SDK_DIR: compares our declarations of the web view's interfaces with
// the SDK's own header. The compiler checks every vtable's size, the position of every slot the
// host calls or implements and its exact type (the SDK's C vtable structs, hence CINTERFACE),
// with each of our types put in place of the SDK's type of the same name, and the loader's
// entry point against the SDK's declaration of it; the program then compares every IID.
#define CINTERFACE
#include <windows.h>

#include <WebView2.h>

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "app/win/webview2_abi.h"

namespace {

namespace ours = tarvelle::wv2;

// The SDK's type for one of ours: our interfaces, enums and structs become the SDK's of the same
// name, through pointers, references, const and function types; everything else stays itself.
template <class T>
struct Sdk {
  using type = T;
};
template <class T>
using sdk_t = typename Sdk<T>::type;
template <class T>
struct Sdk<T*> {
  using type = sdk_t<T>*;
};
template <class T>
struct Sdk<T&> {
  using type = sdk_t<T>&;
};
template <class T>
struct Sdk<const T> {
  using type = const sdk_t<T>;
};
template <class R, class... Args>
struct Sdk<R(Args...)> {
  using type = sdk_t<R>(sdk_t<Args>...);
};
template <class R, class... Args>
struct Sdk<R (*)(Args...)> {
  using type = sdk_t<R> (*)(sdk_t<Args>...);
};

#define TARVELLE_SDK_NAME(T) \
  template <>                \
  struct Sdk<ours::T> {      \
    using type = ::T;        \
  };
#define TARVELLE_SDK_INTERFACE_NAME(I, SLOTS) TARVELLE_SDK_NAME(I)
// ICoreWebView2_2 and Settings2 exist here only as bases of later vtables.
#define TARVELLE_SDK_BASE_ONLY(I, SLOTS)
#define TARVELLE_SDK_NAMED_INTERFACES(X)                                   \
  X(ICoreWebView2, 0)                                                      \
  X(ICoreWebView2_3, 0)                                                    \
  X(ICoreWebView2Controller, 0)                                            \
  X(ICoreWebView2Controller2, 0)                                           \
  X(ICoreWebView2Environment, 0)                                           \
  X(ICoreWebView2EnvironmentOptions, 0)                                    \
  X(ICoreWebView2Settings, 0)                                              \
  X(ICoreWebView2Settings3, 0)                                             \
  X(ICoreWebView2Settings4, 0)                                             \
  X(ICoreWebView2AcceleratorKeyPressedEventArgs, 0)                        \
  X(ICoreWebView2NavigationStartingEventArgs, 0)                           \
  X(ICoreWebView2NewWindowRequestedEventArgs, 0)                           \
  X(ICoreWebView2ProcessFailedEventArgs, 0)                                \
  X(ICoreWebView2WebMessageReceivedEventArgs, 0)                           \
  X(ICoreWebView2AcceleratorKeyPressedEventHandler, 0)                     \
  X(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 0)   \
  X(ICoreWebView2CapturePreviewCompletedHandler, 0)                        \
  X(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0)          \
  X(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0)         \
  X(ICoreWebView2ExecuteScriptCompletedHandler, 0)                         \
  X(ICoreWebView2NavigationStartingEventHandler, 0)                        \
  X(ICoreWebView2NewWindowRequestedEventHandler, 0)                        \
  X(ICoreWebView2ProcessFailedEventHandler, 0)                             \
  X(ICoreWebView2WebMessageReceivedEventHandler, 0)
TARVELLE_SDK_NAMED_INTERFACES(TARVELLE_SDK_INTERFACE_NAME)
TARVELLE_SDK_NAME(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT)
TARVELLE_SDK_NAME(COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
TARVELLE_SDK_NAME(COREWEBVIEW2_KEY_EVENT_KIND)
TARVELLE_SDK_NAME(COREWEBVIEW2_MOVE_FOCUS_REASON)
TARVELLE_SDK_NAME(COREWEBVIEW2_PROCESS_FAILED_KIND)
TARVELLE_SDK_NAME(COREWEBVIEW2_COLOR)
TARVELLE_SDK_NAME(COREWEBVIEW2_PHYSICAL_KEY_STATUS)

template <class Ours, class Theirs>
constexpr bool same_type = std::is_same_v<sdk_t<Ours>, Theirs>;

// The comparison itself tells apart what a size check let through.
static_assert(same_type<HRESULT (*)(ours::ICoreWebView2NavigationStartingEventArgs*, LPWSTR*),
                        decltype(::ICoreWebView2NavigationStartingEventArgsVtbl::get_Uri)>);
static_assert(!same_type<HRESULT (*)(ours::ICoreWebView2NavigationStartingEventArgs*, LPCWSTR*),
                         decltype(::ICoreWebView2NavigationStartingEventArgsVtbl::get_Uri)>);
static_assert(!same_type<HRESULT (*)(ours::ICoreWebView2WebMessageReceivedEventHandler*, ours::ICoreWebView2Controller*,
                                     ours::ICoreWebView2WebMessageReceivedEventArgs*),
                         decltype(::ICoreWebView2WebMessageReceivedEventHandlerVtbl::Invoke)>);
static_assert(!same_type<HRESULT (*)(ours::ICoreWebView2Controller*, UINT),
                         decltype(::ICoreWebView2ControllerVtbl::MoveFocus)>);

#define TARVELLE_SDK_SIZE(I, SLOTS) \
  static_assert(sizeof(ours::I##Vtbl) == sizeof(::I##Vtbl), #I ": the SDK has another number of slots");
#define TARVELLE_SDK_SLOT(I, N, M)                                                                    \
  static_assert(offsetof(ours::I##Vtbl, M) == offsetof(::I##Vtbl, M), #I "::" #M ": another slot"); \
  static_assert(same_type<decltype(ours::I##Vtbl::M), decltype(::I##Vtbl::M)>, #I "::" #M ": another signature");
TARVELLE_WV2_INTERFACES(TARVELLE_SDK_SIZE)
TARVELLE_WV2_CALLED_SLOTS(TARVELLE_SDK_SLOT)

// The loader's export, as the host calls it through GetProcAddress.
static_assert(same_type<std::remove_pointer_t<ours::CreateEnvironmentWithOptions>,
                        decltype(::CreateCoreWebView2EnvironmentWithOptions)>,
              "CreateCoreWebView2EnvironmentWithOptions: another signature");

// Values passed by value keep the SDK's layout.
static_assert(sizeof(ours::COREWEBVIEW2_COLOR) == sizeof(::COREWEBVIEW2_COLOR));
static_assert(offsetof(ours::COREWEBVIEW2_COLOR, A) == offsetof(::COREWEBVIEW2_COLOR, A));
static_assert(offsetof(ours::COREWEBVIEW2_COLOR, R) == offsetof(::COREWEBVIEW2_COLOR, R));
static_assert(offsetof(ours::COREWEBVIEW2_COLOR, G) == offsetof(::COREWEBVIEW2_COLOR, G));
static_assert(offsetof(ours::COREWEBVIEW2_COLOR, B) == offsetof(::COREWEBVIEW2_COLOR, B));

// The enum values the host passes or compares.
#define TARVELLE_SDK_VALUE(V) static_assert(static_cast<int>(ours::V) == static_cast<int>(::V), #V ": another value");
TARVELLE_SDK_VALUE(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG)
TARVELLE_SDK_VALUE(COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS)
TARVELLE_SDK_VALUE(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
TARVELLE_SDK_VALUE(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)
TARVELLE_SDK_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
TARVELLE_SDK_VALUE(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)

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
