#pragma once
// A fake of the web view runtime, built from the same declarations as the host: environment,
// controller, web view, settings and event arguments as COM objects that count their
// references, record what the host asked, hold the handlers it gave them (as the runtime
// does), and let a test complete each asynchronous step or fire each event.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "app/win/webview2_abi.h"
#include "app/win/webview2_com.h"

namespace tarvelle::test {

using win_edge::Com;
namespace wv2 = tarvelle::wv2;

struct FakeRuntime;

// What the fake runtime was asked and how it answers. One per test, reachable from the
// loader's entry point (a plain function) through `FakeRuntime::current`.
struct FakeRuntime {
  FakeRuntime();
  ~FakeRuntime();
  static FakeRuntime* current;
  static wv2::CreateEnvironmentWithOptions entry();

  // Answers: a failing HRESULT per method name ("CreateEnvironment", "put_IsStatusBarEnabled",
  // "AddScriptToExecuteOnDocumentCreated", ...), the interfaces on offer.
  std::map<std::string, HRESULT> failures;
  bool offers_view3 = true;
  bool offers_controller2 = true;
  bool offers_settings3 = true;
  bool offers_settings4 = true;
  bool controller_without_view = false;
  HRESULT fails(const std::string& method) const;

  // The runtime's side of the host's calls.
  std::wstring user_data_folder;
  std::vector<Com<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>> environment_waits;
  std::vector<Com<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>> controller_waits;
  HWND controller_parent = nullptr;

  // Completes the oldest start step; `deliver` false hands no object with the result.
  void complete_environment(HRESULT result = S_OK, bool deliver = true);
  void complete_controller(HRESULT result = S_OK, bool deliver = true);

  // The controller and view of the last completed controller step, while they live.
  struct Controller* controller = nullptr;
  struct View* view = nullptr;

  // Every fake object alive; a test without leaks ends at zero.
  int live = 0;
};

// The common part of every fake object: IUnknown over the interfaces it answers for.
template <class Self, class I>
struct FakeUnknown : I {
  explicit FakeUnknown(FakeRuntime& rt) : runtime(rt) { ++runtime.live; }
  ~FakeUnknown() { --runtime.live; }
  FakeUnknown(const FakeUnknown&) = delete;
  FakeUnknown& operator=(const FakeUnknown&) = delete;

  static HRESULT STDMETHODCALLTYPE query(I* p, REFIID iid, void** out) {
    auto* self = static_cast<Self*>(p);
    if (IsEqualIID(iid, IID_IUnknown) || self->answers(iid)) {
      *out = p;
      ++self->refs;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(I* p) { return ++static_cast<Self*>(p)->refs; }
  static ULONG STDMETHODCALLTYPE release(I* p) {
    auto* self = static_cast<Self*>(p);
    ULONG left = --self->refs;
    if (left == 0) delete self;
    return left;
  }

  FakeRuntime& runtime;
  ULONG refs = 1;
};

struct Settings : FakeUnknown<Settings, wv2::ICoreWebView2Settings> {
  explicit Settings(FakeRuntime& rt);
  bool answers(REFIID iid) const;
  std::map<std::string, BOOL> values;  // property name -> last value put
};

struct View : FakeUnknown<View, wv2::ICoreWebView2> {
  explicit View(FakeRuntime& rt);
  ~View();
  bool answers(REFIID iid) const;

  // Another interface pointer of this same view at another address, as a runtime whose object
  // implements its interfaces separately hands out: its IUnknown is the view's.
  struct Face : wv2::ICoreWebView2 {
    View* owner;
  };
  Face face;
  wv2::ICoreWebView2* other_face() { return &face; }

  Com<wv2::ICoreWebView2Settings> settings;
  std::vector<std::wstring> navigations;
  int reloads = 0;
  std::vector<std::wstring> posted_json;
  std::vector<std::wstring> removed_scripts;
  std::wstring mapped_host, mapped_folder;
  int mapped_access = -1;
  struct Script {
    std::wstring text;
    Com<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done;
  };
  std::vector<Script> scripts;
  struct Execution {
    std::wstring text;
    Com<wv2::ICoreWebView2ExecuteScriptCompletedHandler> done;
  };
  std::vector<Execution> executions;
  Com<wv2::ICoreWebView2CapturePreviewCompletedHandler> capture_done;
  // The handlers the view keeps for as long as it lives.
  std::vector<Com<wv2::ICoreWebView2NavigationStartingEventHandler>> on_navigation;
  std::vector<Com<wv2::ICoreWebView2NewWindowRequestedEventHandler>> on_new_window;
  std::vector<Com<wv2::ICoreWebView2WebMessageReceivedEventHandler>> on_message;
  std::vector<Com<wv2::ICoreWebView2ProcessFailedEventHandler>> on_process_failed;
};

struct Controller : FakeUnknown<Controller, wv2::ICoreWebView2Controller> {
  explicit Controller(FakeRuntime& rt);
  ~Controller();
  bool answers(REFIID iid) const;

  Com<wv2::ICoreWebView2> view;
  std::vector<RECT> bounds;
  int parent_moves = 0;
  int focus_calls = 0;
  int closes = 0;
  std::vector<wv2::COREWEBVIEW2_COLOR> backgrounds;
  std::vector<Com<wv2::ICoreWebView2AcceleratorKeyPressedEventHandler>> on_key;
};

struct Environment : FakeUnknown<Environment, wv2::ICoreWebView2Environment> {
  explicit Environment(FakeRuntime& rt);
  bool answers(REFIID iid) const;
};

// Event arguments, made by a test to fire an event.
struct MessageArgs : FakeUnknown<MessageArgs, wv2::ICoreWebView2WebMessageReceivedEventArgs> {
  MessageArgs(FakeRuntime& rt, std::wstring json, std::wstring source);
  bool answers(REFIID iid) const;
  std::wstring json, source;
  HRESULT json_result = S_OK;
};

struct NavigationArgs : FakeUnknown<NavigationArgs, wv2::ICoreWebView2NavigationStartingEventArgs> {
  NavigationArgs(FakeRuntime& rt, std::wstring uri);
  bool answers(REFIID iid) const;
  std::wstring uri;
  BOOL cancel = FALSE;
};

struct NewWindowArgs : FakeUnknown<NewWindowArgs, wv2::ICoreWebView2NewWindowRequestedEventArgs> {
  explicit NewWindowArgs(FakeRuntime& rt);
  bool answers(REFIID iid) const;
  BOOL handled = FALSE;
};

struct KeyArgs : FakeUnknown<KeyArgs, wv2::ICoreWebView2AcceleratorKeyPressedEventArgs> {
  KeyArgs(FakeRuntime& rt, wv2::COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key);
  bool answers(REFIID iid) const;
  wv2::COREWEBVIEW2_KEY_EVENT_KIND kind;
  UINT key;
  HRESULT kind_result = S_OK;
  BOOL handled = FALSE;
};

struct ProcessArgs : FakeUnknown<ProcessArgs, wv2::ICoreWebView2ProcessFailedEventArgs> {
  ProcessArgs(FakeRuntime& rt, wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  bool answers(REFIID iid) const;
  wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

}  // namespace tarvelle::test
