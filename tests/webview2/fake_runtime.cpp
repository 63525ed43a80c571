/*
 * Stands in for the WebView2 runtime by building COM objects from hand-filled function tables, so
 * a test decides when each step succeeds, fails or completes. The entry function and the
 * environment's controller request only queue their completion handlers; complete_environment and
 * complete_controller later take the oldest one and invoke it. The delivered controller creates
 * its view, and the view its settings. These objects record what they are told and keep the event
 * handlers they are given, calling none of them. All of them share one FakeRuntime, which holds
 * the planned failures, the offered interface versions and pointers to the newest view and
 * controller.
 */
#include "fake_runtime.h"

#include <cstring>

namespace tarvelle::test {

// The creation function is a plain function pointer without a context argument, so it finds its
// runtime here. Only one runtime can be served at a time: constructing a second one redirects
// later calls to it.
FakeRuntime* FakeRuntime::current = nullptr;

FakeRuntime::FakeRuntime() { current = this; }
FakeRuntime::~FakeRuntime() {
  // Waiting handlers are dropped while current is still set, so anything that runs as they are
  // released can still reach the runtime.
  environment_waits.clear();
  controller_waits.clear();
  current = nullptr;
}

// Keys are the literal names used at the call sites, such as "Navigate" or, for settings,
// "IsZoomControlEnabled" without the put_ prefix. A name that matches no call site has no effect.
// Callers test the result with FAILED, so a success code stored here does not stop them.
HRESULT FakeRuntime::fails(const std::string& method) const {
  auto it = failures.find(method);
  return it == failures.end() ? S_OK : it->second;
}

namespace {

// A planned failure is returned at once and the handler is not kept, so no completion follows it.
// Otherwise S_OK means only that the request is queued. The data folder is recorded for the test,
// a null one as an empty string; the other two settings are ignored.
HRESULT STDAPICALLTYPE create_environment(PCWSTR, PCWSTR data, wv2::ICoreWebView2EnvironmentOptions*,
                                          wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  FakeRuntime& rt = *FakeRuntime::current;
  if (HRESULT r = rt.fails("CreateEnvironment"); FAILED(r)) return r;
  rt.user_data_folder = data ? data : L"";
  rt.environment_waits.push_back(Com<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler));
  return S_OK;
}

// The handler belongs to the caller, who may release it as soon as the call returns, so the fake
// holds a reference of its own. That is why this uses retain, while objects freshly made with new
// go through adopt.
template <class Args>
Com<Args> keep(Args* p) {
  return Com<Args>::retain(p);
}

}  // namespace

wv2::CreateEnvironmentWithOptions FakeRuntime::entry() { return create_environment; }

// Needs at least one waiting request, since front() on an empty list is undefined. With deliver
// false the handler gets a null environment whatever the result says, so a test can also pair a
// success code with no object.
void FakeRuntime::complete_environment(HRESULT result, bool deliver) {
  auto handler = std::move(environment_waits.front());
  // The entry leaves the list before Invoke, because the handler may ask for another environment
  // and so append to the same list. The local variable keeps the handler alive during the call.
  environment_waits.erase(environment_waits.begin());
  auto env = deliver ? Com<wv2::ICoreWebView2Environment>::adopt(new Environment(*this)) : Com<wv2::ICoreWebView2Environment>();
  handler->lpVtbl->Invoke(handler.get(), result, env.get());
}

// Follows the same order and precondition as complete_environment. Constructing the Controller
// also sets runtime.controller. The reference in made ends with this function, so the handler must
// take its own to keep the controller alive.
void FakeRuntime::complete_controller(HRESULT result, bool deliver) {
  auto handler = std::move(controller_waits.front());
  controller_waits.erase(controller_waits.begin());
  Com<wv2::ICoreWebView2Controller> made;
  if (deliver) made = Com<wv2::ICoreWebView2Controller>::adopt(new Controller(*this));
  handler->lpVtbl->Invoke(handler.get(), result, made.get());
}

// ---- settings: one object offering Settings, Settings3 and Settings4 through one table

namespace {

// Makes one setter for a slot of interface I. The setting's name serves twice: FAKE_PUT(...,
// IsZoomControlEnabled) looks up the failure "IsZoomControlEnabled" and stores under the same key
// in values. A planned failure leaves values unchanged, so a test can tell a refused setting from
// an applied one. The pointer is first cast back to the basic interface because Settings derives
// from that one, not from the later versions.
#define FAKE_PUT(I, name)                                                             \
  [](I* p, BOOL value) -> HRESULT {                                                   \
    auto* s = static_cast<Settings*>(reinterpret_cast<wv2::ICoreWebView2Settings*>(p)); \
    if (HRESULT r = s->runtime.fails(#name); FAILED(r)) return r;                      \
    s->values[#name] = value;                                                         \
    return S_OK;                                                                      \
  }

const wv2::ICoreWebView2Settings4Vtbl SETTINGS_VTBL = [] {
  wv2::ICoreWebView2Settings4Vtbl v{};
  // Each later table begins with the table it extends, so the innermost base has the same address
  // as the whole. Slots not filled below stay null; a method the program starts to call needs an
  // entry here first.
  auto& b = v.base.base.base;
  b.QueryInterface = Settings::query;
  b.AddRef = Settings::add_ref;
  b.Release = Settings::release;
  b.put_IsWebMessageEnabled = FAKE_PUT(wv2::ICoreWebView2Settings, IsWebMessageEnabled);
  b.put_IsStatusBarEnabled = FAKE_PUT(wv2::ICoreWebView2Settings, IsStatusBarEnabled);
  b.put_AreDevToolsEnabled = FAKE_PUT(wv2::ICoreWebView2Settings, AreDevToolsEnabled);
  b.put_AreDefaultContextMenusEnabled = FAKE_PUT(wv2::ICoreWebView2Settings, AreDefaultContextMenusEnabled);
  b.put_IsZoomControlEnabled = FAKE_PUT(wv2::ICoreWebView2Settings, IsZoomControlEnabled);
  v.base.put_AreBrowserAcceleratorKeysEnabled = FAKE_PUT(wv2::ICoreWebView2Settings3, AreBrowserAcceleratorKeysEnabled);
  v.put_IsPasswordAutosaveEnabled = FAKE_PUT(wv2::ICoreWebView2Settings4, IsPasswordAutosaveEnabled);
  v.put_IsGeneralAutofillEnabled = FAKE_PUT(wv2::ICoreWebView2Settings4, IsGeneralAutofillEnabled);
  return v;
}();

#undef FAKE_PUT

}  // namespace

Settings::Settings(FakeRuntime& rt) : FakeUnknown(rt) { lpVtbl = &SETTINGS_VTBL.base.base.base; }

// The two later versions are switched separately, so a test can offer Settings4 without Settings3.
// The table is always complete; only the answer to a query changes.
bool Settings::answers(REFIID iid) const {
  return IsEqualIID(iid, wv2::IID_ICoreWebView2Settings) ||
         (runtime.offers_settings3 && IsEqualIID(iid, wv2::IID_ICoreWebView2Settings3)) ||
         (runtime.offers_settings4 && IsEqualIID(iid, wv2::IID_ICoreWebView2Settings4));
}

// ---- the web view: one table for ICoreWebView2 and ICoreWebView2_3

namespace {

// Valid only for the view's main pointer. A Face is also an ICoreWebView2 but not a View, and must
// be resolved through its owner.
View* view_of(wv2::ICoreWebView2* p) { return static_cast<View*>(p); }

const wv2::ICoreWebView2_3Vtbl VIEW_VTBL = [] {
  wv2::ICoreWebView2_3Vtbl v{};
  auto& b = v.base.base;
  b.QueryInterface = View::query;
  b.AddRef = View::add_ref;
  b.Release = View::release;
  // The caller gets a reference of its own, as COM requires for returned interfaces. If settings
  // is empty, the call still succeeds and hands back null.
  b.get_Settings = [](wv2::ICoreWebView2* p, wv2::ICoreWebView2Settings** out) -> HRESULT {
    View* v = view_of(p);
    if (HRESULT r = v->runtime.fails("get_Settings"); FAILED(r)) return r;
    *out = v->settings.get();
    if (*out) win_edge::as_unknown(*out)->AddRef();
    return S_OK;
  };
  b.Navigate = [](wv2::ICoreWebView2* p, LPCWSTR uri) -> HRESULT {
    // Recorded before the planned failure is looked up, so a refused navigation still appears in
    // the list. The registration methods below do the opposite and keep nothing on failure.
    view_of(p)->navigations.push_back(uri);
    return view_of(p)->runtime.fails("Navigate");
  };
  b.add_NavigationStarting = [](wv2::ICoreWebView2* p, wv2::ICoreWebView2NavigationStartingEventHandler* h,
                                EventRegistrationToken* token) -> HRESULT {
    if (HRESULT r = view_of(p)->runtime.fails("add_NavigationStarting"); FAILED(r)) return r;
    view_of(p)->on_navigation.push_back(keep(h));
    // Tokens are fixed per kind of event, 1 to 5 across the view and the controller, not per
    // registration: two handlers for one event get the same value. That is enough here because the
    // tables fill no remove_ slot that would have to look a token up.
    token->value = 1;
    return S_OK;
  };
  b.add_ProcessFailed = [](wv2::ICoreWebView2* p, wv2::ICoreWebView2ProcessFailedEventHandler* h,
                           EventRegistrationToken* token) -> HRESULT {
    if (HRESULT r = view_of(p)->runtime.fails("add_ProcessFailed"); FAILED(r)) return r;
    view_of(p)->on_process_failed.push_back(keep(h));
    token->value = 2;
    return S_OK;
  };
  b.AddScriptToExecuteOnDocumentCreated = [](wv2::ICoreWebView2* p, LPCWSTR script,
                                             wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h)
      -> HRESULT {
    if (HRESULT r = view_of(p)->runtime.fails("AddScriptToExecuteOnDocumentCreated"); FAILED(r)) return r;
    // The script and its completion handler are stored together, and the handler is not invoked
    // here. The test can thus choose the moment and the result of the completion, or leave it out.
    view_of(p)->scripts.push_back({script, keep(h)});
    return S_OK;
  };
  b.RemoveScriptToExecuteOnDocumentCreated = [](wv2::ICoreWebView2* p, LPCWSTR id) -> HRESULT {
    // Only the id is noted; the entry in scripts stays, so a test sees both the adding and the
    // removal.
    view_of(p)->removed_scripts.push_back(id);
    return S_OK;
  };
  b.ExecuteScript = [](wv2::ICoreWebView2* p, LPCWSTR script, wv2::ICoreWebView2ExecuteScriptCompletedHandler* h) -> HRESULT {
    if (HRESULT r = view_of(p)->runtime.fails("ExecuteScript"); FAILED(r)) return r;
    // Nothing is executed. As with added scripts, the answer is left for the test to give through
    // the stored handler.
    view_of(p)->executions.push_back({script, keep(h)});
    return S_OK;
  };
  b.CapturePreview = [](wv2::ICoreWebView2* p, wv2::COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* stream,
                        wv2::ICoreWebView2CapturePreviewCompletedHandler* h) -> HRESULT {
    if (HRESULT r = view_of(p)->runtime.fails("CapturePreview"); FAILED(r)) return r;
    // A planned failure wins over this check. Any format but PNG is refused before the stream is
    // touched.
    if (format != wv2::COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG) return E_INVALIDARG;
    static const char picture[] = "\x89PNG\r\n\x1a\nfake picture";
    ULONG written = 0;
    // The terminating zero of the literal is left out: 8 bytes of PNG signature and 12 of text
    // make 20 bytes written. They are in the stream before the completion handler is even stored.
    stream->Write(picture, sizeof(picture) - 1, &written);
    // There is room for one pending capture; a second call replaces the handler of the first.
    view_of(p)->capture_done = keep(h);
    return S_OK;
  };
  b.Reload = [](wv2::ICoreWebView2* p) -> HRESULT {
    ++view_of(p)->reloads;
    return S_OK;
  };
  b.PostWebMessageAsJson = [](wv2::ICoreWebView2* p, LPCWSTR json) -> HRESULT {
    // Like Navigate, this records the message even when the call is set to fail.
    view_of(p)->posted_json.push_back(json);
    return view_of(p)->runtime.fails("PostWebMessageAsJson");
  };
  b.add_WebMessageReceived = [](wv2::ICoreWebView2* p, wv2::ICoreWebView2WebMessageReceivedEventHandler* h,
                                EventRegistrationToken* token) -> HRESULT {
    if (HRESULT r = view_of(p)->runtime.fails("add_WebMessageReceived"); FAILED(r)) return r;
    view_of(p)->on_message.push_back(keep(h));
    token->value = 3;
    return S_OK;
  };
  b.add_NewWindowRequested = [](wv2::ICoreWebView2* p, wv2::ICoreWebView2NewWindowRequestedEventHandler* h,
                                EventRegistrationToken* token) -> HRESULT {
    if (HRESULT r = view_of(p)->runtime.fails("add_NewWindowRequested"); FAILED(r)) return r;
    view_of(p)->on_new_window.push_back(keep(h));
    token->value = 4;
    return S_OK;
  };
  v.SetVirtualHostNameToFolderMapping = [](wv2::ICoreWebView2_3* p, LPCWSTR host, LPCWSTR folder,
                                           wv2::COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) -> HRESULT {
    // This slot belongs to ICoreWebView2_3, while View derives from ICoreWebView2, so the pointer
    // is cast back before it can become a View. The three mapped_ fields hold the latest mapping
    // only.
    View* view = view_of(reinterpret_cast<wv2::ICoreWebView2*>(p));
    if (HRESULT r = view->runtime.fails("SetVirtualHostNameToFolderMapping"); FAILED(r)) return r;
    view->mapped_host = host;
    view->mapped_folder = folder;
    view->mapped_access = access;
    return S_OK;
  };
  return v;
}();

// The other face answers only IUnknown's slots, for the view behind it.
const wv2::ICoreWebView2Vtbl FACE_VTBL = [] {
  wv2::ICoreWebView2Vtbl v{};
  // All three slots work on the owner, so both pointers share one reference count and give the
  // same answers. The face has no lifetime of its own and is valid just as long as its view.
  v.QueryInterface = [](wv2::ICoreWebView2* p, REFIID iid, void** out) {
    return View::query(static_cast<View::Face*>(p)->owner, iid, out);
  };
  v.AddRef = [](wv2::ICoreWebView2* p) { return View::add_ref(static_cast<View::Face*>(p)->owner); };
  v.Release = [](wv2::ICoreWebView2* p) { return View::release(static_cast<View::Face*>(p)->owner); };
  return v;
}();

}  // namespace

View::View(FakeRuntime& rt) : FakeUnknown(rt), settings(Com<wv2::ICoreWebView2Settings>::adopt(new Settings(rt))) {
  lpVtbl = &VIEW_VTBL.base.base;
  face.lpVtbl = &FACE_VTBL;
  face.owner = this;
  // Lets the test reach the view the program is using. The newest view wins.
  runtime.view = this;
}

View::~View() {
  // The check matters when views overlap: if A is made, then B, runtime.view is B, and the later
  // end of A must not clear it.
  if (runtime.view == this) runtime.view = nullptr;
}

// ICoreWebView2_2 is always answered, while ICoreWebView2_3, which carries the folder mapping,
// depends on the test. Turning it off imitates a runtime too old for that method.
bool View::answers(REFIID iid) const {
  return IsEqualIID(iid, wv2::IID_ICoreWebView2) || IsEqualIID(iid, wv2::IID_ICoreWebView2_2) ||
         (runtime.offers_view3 && IsEqualIID(iid, wv2::IID_ICoreWebView2_3));
}

// ---- the controller: one table for Controller and Controller2

namespace {

Controller* controller_of(wv2::ICoreWebView2Controller* p) { return static_cast<Controller*>(p); }

const wv2::ICoreWebView2Controller2Vtbl CONTROLLER_VTBL = [] {
  wv2::ICoreWebView2Controller2Vtbl v{};
  auto& b = v.base;
  b.QueryInterface = Controller::query;
  b.AddRef = Controller::add_ref;
  b.Release = Controller::release;
  b.put_Bounds = [](wv2::ICoreWebView2Controller* p, RECT r) -> HRESULT {
    // Every rectangle is appended, so a test can check the sequence of resizes and not just the
    // last one.
    controller_of(p)->bounds.push_back(r);
    return S_OK;
  };
  b.MoveFocus = [](wv2::ICoreWebView2Controller* p, wv2::COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
    // Other reasons succeed too but are not counted.
    if (reason == wv2::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC) ++controller_of(p)->focus_calls;
    return S_OK;
  };
  b.add_AcceleratorKeyPressed = [](wv2::ICoreWebView2Controller* p, wv2::ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                   EventRegistrationToken* token) -> HRESULT {
    if (HRESULT r = controller_of(p)->runtime.fails("add_AcceleratorKeyPressed"); FAILED(r)) return r;
    controller_of(p)->on_key.push_back(keep(h));
    token->value = 5;
    return S_OK;
  };
  b.NotifyParentWindowPositionChanged = [](wv2::ICoreWebView2Controller* p) -> HRESULT {
    ++controller_of(p)->parent_moves;
    return S_OK;
  };
  b.Close = [](wv2::ICoreWebView2Controller* p) -> HRESULT {
    Controller* c = controller_of(p);
    // Counted on each call, so closing twice shows up as 2. The rest of the function can be
    // repeated without harm, as resetting and clearing empty members does nothing.
    ++c->closes;
    // A closed controller lets go of its view, and the view of its handlers.
    c->view.reset();
    c->on_key.clear();
    return S_OK;
  };
  // Succeeds with a null pointer when there is no view, which happens after Close or when the
  // controller was made with controller_without_view. Callers therefore have to check the pointer
  // as well as the result.
  b.get_CoreWebView2 = [](wv2::ICoreWebView2Controller* p, wv2::ICoreWebView2** out) -> HRESULT {
    Controller* c = controller_of(p);
    if (HRESULT r = c->runtime.fails("get_CoreWebView2"); FAILED(r)) return r;
    *out = c->view.get();
    if (*out) win_edge::as_unknown(*out)->AddRef();
    return S_OK;
  };
  v.put_DefaultBackgroundColor = [](wv2::ICoreWebView2Controller2* p, wv2::COREWEBVIEW2_COLOR color) -> HRESULT {
    controller_of(reinterpret_cast<wv2::ICoreWebView2Controller*>(p))->backgrounds.push_back(color);
    return S_OK;
  };
  return v;
}();

}  // namespace

Controller::Controller(FakeRuntime& rt) : FakeUnknown(rt) {
  lpVtbl = &CONTROLLER_VTBL.base;
  // Making the View also sets runtime.view. Without one, that pointer keeps whatever value it had.
  if (!rt.controller_without_view) view = Com<wv2::ICoreWebView2>::adopt(new View(rt));
  runtime.controller = this;
}

Controller::~Controller() {
  // Same guard as in the view's destructor: a newer controller's registration survives the end of
  // an older one.
  if (runtime.controller == this) runtime.controller = nullptr;
}

bool Controller::answers(REFIID iid) const {
  return IsEqualIID(iid, wv2::IID_ICoreWebView2Controller) ||
         (runtime.offers_controller2 && IsEqualIID(iid, wv2::IID_ICoreWebView2Controller2));
}

// ---- the environment

namespace {

const wv2::ICoreWebView2EnvironmentVtbl ENVIRONMENT_VTBL = [] {
  wv2::ICoreWebView2EnvironmentVtbl v{};
  v.QueryInterface = Environment::query;
  v.AddRef = Environment::add_ref;
  v.Release = Environment::release;
  v.CreateCoreWebView2Controller = [](wv2::ICoreWebView2Environment* p, HWND parent,
                                      wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) -> HRESULT {
    FakeRuntime& rt = static_cast<Environment*>(p)->runtime;
    // On a planned failure neither the parent window nor the handler is recorded. On success the
    // handler waits until the test calls complete_controller.
    if (HRESULT r = rt.fails("CreateCoreWebView2Controller"); FAILED(r)) return r;
    rt.controller_parent = parent;
    rt.controller_waits.push_back(keep(h));
    return S_OK;
  };
  return v;
}();

}  // namespace

Environment::Environment(FakeRuntime& rt) : FakeUnknown(rt) { lpVtbl = &ENVIRONMENT_VTBL; }
bool Environment::answers(REFIID iid) const { return IsEqualIID(iid, wv2::IID_ICoreWebView2Environment); }

// ---- event arguments

namespace {

// Strings returned by these getters belong to the caller, who frees them with CoTaskMemFree, so
// each call needs a fresh block from the matching allocator. The extra element holds the
// terminator: "abc" takes 4 elements, which is 8 bytes with Windows' two-byte wchar_t.
LPWSTR co_task_copy(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return copy;
}

const wv2::ICoreWebView2WebMessageReceivedEventArgsVtbl MESSAGE_VTBL = [] {
  wv2::ICoreWebView2WebMessageReceivedEventArgsVtbl v{};
  v.QueryInterface = MessageArgs::query;
  v.AddRef = MessageArgs::add_ref;
  v.Release = MessageArgs::release;
  v.get_Source = [](wv2::ICoreWebView2WebMessageReceivedEventArgs* p, LPWSTR* out) -> HRESULT {
    *out = co_task_copy(static_cast<MessageArgs*>(p)->source);
    return S_OK;
  };
  v.get_WebMessageAsJson = [](wv2::ICoreWebView2WebMessageReceivedEventArgs* p, LPWSTR* out) -> HRESULT {
    auto* args = static_cast<MessageArgs*>(p);
    // A failing json_result leaves the out pointer untouched. get_Source is not affected, so a
    // test can combine a readable source with an unreadable message.
    if (FAILED(args->json_result)) return args->json_result;
    *out = co_task_copy(args->json);
    return S_OK;
  };
  return v;
}();

const wv2::ICoreWebView2NavigationStartingEventArgsVtbl NAVIGATION_VTBL = [] {
  wv2::ICoreWebView2NavigationStartingEventArgsVtbl v{};
  v.QueryInterface = NavigationArgs::query;
  v.AddRef = NavigationArgs::add_ref;
  v.Release = NavigationArgs::release;
  v.get_Uri = [](wv2::ICoreWebView2NavigationStartingEventArgs* p, LPWSTR* out) -> HRESULT {
    *out = co_task_copy(static_cast<NavigationArgs*>(p)->uri);
    return S_OK;
  };
  v.put_Cancel = [](wv2::ICoreWebView2NavigationStartingEventArgs* p, BOOL cancel) -> HRESULT {
    // The decision is only stored; the test reads it after the handler returns to learn whether
    // the navigation was blocked.
    static_cast<NavigationArgs*>(p)->cancel = cancel;
    return S_OK;
  };
  return v;
}();

const wv2::ICoreWebView2NewWindowRequestedEventArgsVtbl NEW_WINDOW_VTBL = [] {
  wv2::ICoreWebView2NewWindowRequestedEventArgsVtbl v{};
  v.QueryInterface = NewWindowArgs::query;
  v.AddRef = NewWindowArgs::add_ref;
  v.Release = NewWindowArgs::release;
  v.put_Handled = [](wv2::ICoreWebView2NewWindowRequestedEventArgs* p, BOOL handled) -> HRESULT {
    static_cast<NewWindowArgs*>(p)->handled = handled;
    return S_OK;
  };
  return v;
}();

const wv2::ICoreWebView2AcceleratorKeyPressedEventArgsVtbl KEY_VTBL = [] {
  wv2::ICoreWebView2AcceleratorKeyPressedEventArgsVtbl v{};
  v.QueryInterface = KeyArgs::query;
  v.AddRef = KeyArgs::add_ref;
  v.Release = KeyArgs::release;
  v.get_KeyEventKind = [](wv2::ICoreWebView2AcceleratorKeyPressedEventArgs* p, wv2::COREWEBVIEW2_KEY_EVENT_KIND* out) -> HRESULT {
    auto* args = static_cast<KeyArgs*>(p);
    *out = args->kind;
    // The kind is written even when kind_result is a failure, unlike the JSON getter above. A
    // caller that skips the result would act on a plausible value, which lets a test notice it.
    return args->kind_result;
  };
  v.get_VirtualKey = [](wv2::ICoreWebView2AcceleratorKeyPressedEventArgs* p, UINT* out) -> HRESULT {
    *out = static_cast<KeyArgs*>(p)->key;
    return S_OK;
  };
  v.put_Handled = [](wv2::ICoreWebView2AcceleratorKeyPressedEventArgs* p, BOOL handled) -> HRESULT {
    static_cast<KeyArgs*>(p)->handled = handled;
    return S_OK;
  };
  return v;
}();

const wv2::ICoreWebView2ProcessFailedEventArgsVtbl PROCESS_VTBL = [] {
  wv2::ICoreWebView2ProcessFailedEventArgsVtbl v{};
  v.QueryInterface = ProcessArgs::query;
  v.AddRef = ProcessArgs::add_ref;
  v.Release = ProcessArgs::release;
  v.get_ProcessFailedKind = [](wv2::ICoreWebView2ProcessFailedEventArgs* p, wv2::COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
    *out = static_cast<ProcessArgs*>(p)->kind;
    return S_OK;
  };
  return v;
}();

}  // namespace

// Both strings have the same type, so swapping them still compiles: the JSON comes first, the
// source address second.
MessageArgs::MessageArgs(FakeRuntime& rt, std::wstring j, std::wstring s) : FakeUnknown(rt), json(std::move(j)), source(std::move(s)) {
  lpVtbl = &MESSAGE_VTBL;
}
bool MessageArgs::answers(REFIID iid) const { return IsEqualIID(iid, wv2::IID_ICoreWebView2WebMessageReceivedEventArgs); }

NavigationArgs::NavigationArgs(FakeRuntime& rt, std::wstring u) : FakeUnknown(rt), uri(std::move(u)) { lpVtbl = &NAVIGATION_VTBL; }
bool NavigationArgs::answers(REFIID iid) const { return IsEqualIID(iid, wv2::IID_ICoreWebView2NavigationStartingEventArgs); }

NewWindowArgs::NewWindowArgs(FakeRuntime& rt) : FakeUnknown(rt) { lpVtbl = &NEW_WINDOW_VTBL; }
bool NewWindowArgs::answers(REFIID iid) const { return IsEqualIID(iid, wv2::IID_ICoreWebView2NewWindowRequestedEventArgs); }

KeyArgs::KeyArgs(FakeRuntime& rt, wv2::COREWEBVIEW2_KEY_EVENT_KIND k, UINT vk) : FakeUnknown(rt), kind(k), key(vk) {
  lpVtbl = &KEY_VTBL;
}
bool KeyArgs::answers(REFIID iid) const { return IsEqualIID(iid, wv2::IID_ICoreWebView2AcceleratorKeyPressedEventArgs); }

ProcessArgs::ProcessArgs(FakeRuntime& rt, wv2::COREWEBVIEW2_PROCESS_FAILED_KIND k) : FakeUnknown(rt), kind(k) {
  lpVtbl = &PROCESS_VTBL;
}
bool ProcessArgs::answers(REFIID iid) const { return IsEqualIID(iid, wv2::IID_ICoreWebView2ProcessFailedEventArgs); }

}  // namespace tarvelle::test
