/*
 * Starts the system web view in steps that complete in the runtime's callbacks, then drives it for
 * the host. start() asks for an environment, environment_ready() for a controller, and
 * controller_ready() hands that to set_up(), which configures everything before the members are
 * filled and webview_started is told. Two things guard late callbacks: a weak pointer to alive_
 * shows whether the host still exists, and the generation number whether the start they belong to
 * is still the wanted one. Calls that need a page check view_ first, so they do nothing or fail
 * until a start has completed and again after close().
 */
#include "app/win/webview2_host.h"

#include <shlwapi.h>

#include <memory>
#include <string>
#include <utility>

#include "data/config.h"
#include "app/page_address.h"
#include "data/system_text.h"
#include "data/utf16.h"

namespace tarvelle::win_edge {

namespace {

// What the drain script posts behind everything the page sent before it.
constexpr std::string_view DRAIN_MARK = "\"#drained:";

// Takes 0xRRGGBB and puts full alpha first: 0x336699 becomes {255, 0x33, 0x66, 0x99}. Bits above
// the low 24 are ignored.
wv2::COREWEBVIEW2_COLOR opaque(uint32_t rgb) {
  return {255, static_cast<BYTE>((rgb >> 16) & 0xFF), static_cast<BYTE>((rgb >> 8) & 0xFF), static_cast<BYTE>(rgb & 0xFF)};
}

// The id of a drain mark ("#drained:N" as a JSON string), or 0.
uint64_t drain_mark_id(std::string_view json) {
  // The mark is 10 characters with its opening quote, so at least 12 are needed for one digit and
  // the closing quote.
  if (!json.starts_with(DRAIN_MARK) || json.size() < DRAIN_MARK.size() + 2 || json.back() != '"') return 0;
  uint64_t id = 0;
  // Reads only what lies between mark and closing quote: "#drained:42" with its quotes has 13
  // characters, so 13 - 10 - 1 = 2 are read, giving 4 and then 42. Any other character makes it an
  // ordinary message.
  for (char c : json.substr(DRAIN_MARK.size(), json.size() - DRAIN_MARK.size() - 1)) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<uint64_t>(c - '0');
  }
  return id;
}

}  // namespace

LoaderEntry load_webview2_loader() {
  // Kept loaded: environments made with it live until the process ends.
  static HMODULE module = nullptr;
  // A failed load leaves module null, so the next call tries again.
  if (!module) {
    module = LoadLibraryExW(L"WebView2Loader.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) return hresult_failure("load WebView2Loader.dll", HRESULT_FROM_WIN32(GetLastError()));
  }
  FARPROC entry = GetProcAddress(module, wv2::CREATE_ENVIRONMENT_EXPORT);
  if (!entry) return hresult_failure("find the web view's entry", HRESULT_FROM_WIN32(GetLastError()));
  // The detour through void (*)() is the generic function type from which compilers accept a cast
  // to another signature without a mismatch warning.
  return reinterpret_cast<wv2::CreateEnvironmentWithOptions>(reinterpret_cast<void (*)()>(entry));
}

std::string hresult_text(HRESULT result) { return system_error_text(static_cast<unsigned long>(result)); }

// The code keeps the HRESULT's bits as a signed int, so failures are negative: E_FAIL, 0x80004005,
// becomes -2147467259.
std::unexpected<Error> hresult_failure(const char* step, HRESULT result) {
  return fail_with(step, hresult_text(result), static_cast<int>(result));
}

bool is_own_page_address(std::string_view uri) { return is_page_address(uri); }

// alive_ owns a small cell holding this pointer, not the host itself, so releasing it never
// deletes the host.
WebView2Host::WebView2Host(WebView2Events& events, Loader loader)
    : events_(events), loader_(std::move(loader)), alive_(std::make_shared<WebView2Host*>(this)) {}

WebView2Host::~WebView2Host() {
  alive_.reset();  // callbacks still held by the runtime find nobody
  close();
}

// Success means only that the runtime took the request; the outcome follows through
// webview_started. A failure found here is returned instead, and any earlier view is closed either
// way.
Result<void> WebView2Host::start(HWND window, const WebViewSpec& spec) {
  close();
  window_ = window;
  spec_ = spec;
  generation_ = spec.generation;
  // Set before the loader's entry is called, because environment_ready() drops every result for
  // which current() is false.
  active_ = true;
  LoaderEntry create =
      loader_ ? loader_() : LoaderEntry(hresult_failure("load WebView2Loader.dll", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)));
  if (!create) {
    active_ = false;
    return std::unexpected(create.error());
  }
  auto handler = EnvironmentCompleted::make(
      [self = std::weak_ptr(alive_), generation = spec.generation](HRESULT result, wv2::ICoreWebView2Environment* env) {
        if (auto host = self.lock()) (*host)->environment_ready(generation, result, env);
        return S_OK;
      });
  std::wstring data = utf8_to_wide(spec.user_data_folder);
  // The null first argument selects the installed runtime, and a null data folder its default one.
  // The runtime takes its own reference to the handler, so ours may go at the end of this
  // function.
  HRESULT result = (*create)(nullptr, data.empty() ? nullptr : data.c_str(), nullptr, handler.get());
  if (FAILED(result)) {
    active_ = false;
    return hresult_failure("create the web view's environment", result);
  }
  return {};
}

void WebView2Host::environment_ready(uint32_t generation, HRESULT result, wv2::ICoreWebView2Environment* env) {
  // An abandoned start keeps nothing: the runtime releases what it handed in.
  if (!current(generation)) return;
  if (FAILED(result)) return fail(generation, result);
  // A success code without an object would read as success further on, so it is turned into
  // E_FAIL.
  if (!env) return fail(generation, E_FAIL);
  auto handler = ControllerCompleted::make(
      [self = std::weak_ptr(alive_), generation](HRESULT result, wv2::ICoreWebView2Controller* controller) {
        if (auto host = self.lock()) (*host)->controller_ready(generation, result, controller);
        return S_OK;
      });
  result = env->lpVtbl->CreateCoreWebView2Controller(env, window_, handler.get());
  if (FAILED(result)) fail(generation, result);
}

void WebView2Host::controller_ready(uint32_t generation, HRESULT result, wv2::ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) return fail(generation, FAILED(result) ? result : E_FAIL);
  // The controller is only lent for the length of the callback; the host needs a reference of its
  // own to keep it.
  auto held = Com<wv2::ICoreWebView2Controller>::retain(controller);
  // The start was discarded or replaced while the controller was being made. Nobody will use it,
  // so it is closed here instead of being left open in the window.
  if (!current(generation)) {
    held->lpVtbl->Close(held.get());
    return;
  }
  result = set_up(generation, std::move(held));
  if (FAILED(result)) return fail(generation, result);
  // Told last, when view_ and controller_ are already in place, so the receiver can call
  // navigate() or add_startup_script() from within the event.
  events_.webview_started(generation, {});
}

// Runs all steps in one lambda that returns the first failing HRESULT, so the clean-up stands in
// one place. The members are assigned only after every step succeeded: a half-configured view
// never becomes visible to the other methods.
HRESULT WebView2Host::set_up(uint32_t generation, Com<wv2::ICoreWebView2Controller> controller) {
  Com<wv2::ICoreWebView2> view;
  auto configure = [&]() -> HRESULT {
    HRESULT r = controller->lpVtbl->get_CoreWebView2(controller.get(), view.put());
    if (FAILED(r)) return r;
    if (!view) return E_FAIL;
    // Painted before the page draws; a runtime without it paints white.
    if (auto c2 = controller.query<wv2::ICoreWebView2Controller2>(wv2::IID_ICoreWebView2Controller2))
      c2->lpVtbl->put_DefaultBackgroundColor(c2.get(), opaque(spec_.background));

    Com<wv2::ICoreWebView2Settings> settings;
    if (FAILED(r = view->lpVtbl->get_Settings(view.get(), settings.put()))) return r;
    if (!settings) return E_FAIL;
    auto* s = settings.get();
    // Page messages depend on this setting, and so does drain(), whose mark comes back as one.
    if (FAILED(r = s->lpVtbl->put_IsWebMessageEnabled(s, TRUE))) return r;
    if (FAILED(r = s->lpVtbl->put_AreDevToolsEnabled(s, FALSE))) return r;
    if (FAILED(r = s->lpVtbl->put_AreDefaultContextMenusEnabled(s, FALSE))) return r;
    if (FAILED(r = s->lpVtbl->put_IsStatusBarEnabled(s, FALSE))) return r;
    if (FAILED(r = s->lpVtbl->put_IsZoomControlEnabled(s, FALSE))) return r;
    // Older runtimes lack these; their absence is no failure, a refusal is.
    if (auto s3 = settings.query<wv2::ICoreWebView2Settings3>(wv2::IID_ICoreWebView2Settings3)) {
      if (FAILED(r = s3->lpVtbl->put_AreBrowserAcceleratorKeysEnabled(s3.get(), FALSE))) return r;
    }
    if (auto s4 = settings.query<wv2::ICoreWebView2Settings4>(wv2::IID_ICoreWebView2Settings4)) {
      if (FAILED(r = s4->lpVtbl->put_IsPasswordAutosaveEnabled(s4.get(), FALSE))) return r;
      if (FAILED(r = s4->lpVtbl->put_IsGeneralAutofillEnabled(s4.get(), FALSE))) return r;
    }

    // Unlike the newer settings this interface is required: without it the interface's folder
    // cannot be mapped to the virtual host, and the start fails.
    auto view3 = view.query<wv2::ICoreWebView2_3>(wv2::IID_ICoreWebView2_3);
    if (!view3) return E_NOINTERFACE;
    std::wstring host = utf8_to_wide(VirtualHost);
    std::wstring folder = utf8_to_wide(spec_.ui_folder);
    // Served to the interface's own origin only: no other document may read these files.
    r = view3->lpVtbl->SetVirtualHostNameToFolderMapping(view3.get(), host.c_str(), folder.c_str(),
                                                          wv2::COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS);
    if (FAILED(r)) return r;

    // The handlers live as long as the view; its release releases them.
    EventRegistrationToken token{};
    // Weak, because the view keeps the handlers: a strong pointer in them would keep the cell
    // alive after the host has gone, and lock() would hand out a dangling host. The one token is
    // overwritten by each registration, as no handler is removed singly.
    auto self = std::weak_ptr(alive_);
    auto new_window = NewWindowRequested::make([](wv2::ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
      // Nothing opens a window: links to other sites go through "openUrl".
      return args->lpVtbl->put_Handled(args, TRUE);
    });
    if (FAILED(r = view->lpVtbl->add_NewWindowRequested(view.get(), new_window.get(), &token))) return r;

    auto navigation = NavigationStarting::make([](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) {
      CoTaskText uri;
      HRESULT result = args->lpVtbl->get_Uri(args, uri.put());
      if (FAILED(result)) return result;
      if (!is_own_page_address(wide_to_utf8(uri.get()))) return args->lpVtbl->put_Cancel(args, TRUE);
      return S_OK;
    });
    if (FAILED(r = view->lpVtbl->add_NavigationStarting(view.get(), navigation.get(), &token))) return r;

    auto message = WebMessageReceived::make(
        [self](wv2::ICoreWebView2* sender, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
          auto host = self.lock();
          return host ? (*host)->on_page_message(sender, args) : S_OK;
        });
    if (FAILED(r = view->lpVtbl->add_WebMessageReceived(view.get(), message.get(), &token))) return r;

    auto failed = ProcessFailed::make(
        [self, generation](wv2::ICoreWebView2* sender, wv2::ICoreWebView2ProcessFailedEventArgs* args) {
          wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          HRESULT result = args->lpVtbl->get_ProcessFailedKind(args, &kind);
          if (FAILED(result)) return result;
          // The runtime brings back helper processes itself; without its browser or the page's
          // renderer the view is gone.
          if (kind != wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED &&
              kind != wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
            return S_OK;
          auto host = self.lock();
          // An event from a view that was closed or replaced must not be taken for the loss of the
          // present one. The host keeps its pointers here; letting go of them is left to the
          // receiver of webview_lost.
          if (host && (*host)->current(generation) && same_object((*host)->view_.get(), sender))
            (*host)->events_.webview_lost(generation);
          return S_OK;
        });
    if (FAILED(r = view->lpVtbl->add_ProcessFailed(view.get(), failed.get(), &token))) return r;

    auto keys = AcceleratorKeyPressed::make(
        [self](wv2::ICoreWebView2Controller*, wv2::ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
          wv2::COREWEBVIEW2_KEY_EVENT_KIND kind{};
          UINT key = 0;
          HRESULT result = args->lpVtbl->get_KeyEventKind(args, &kind);
          if (FAILED(result)) return result;
          if (FAILED(result = args->lpVtbl->get_VirtualKey(args, &key))) return result;
          // Alt+F4 in the page closes the window as its close button does.
          if (kind == wv2::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN && key == VK_F4) {
            args->lpVtbl->put_Handled(args, TRUE);
            // Posted, not sent: the window handles it after this callback has returned, so the
            // view is not torn down inside its own event.
            if (auto host = self.lock()) PostMessageW((*host)->window_, WM_CLOSE, 0, 0);
          }
          return S_OK;
        });
    return controller->lpVtbl->add_AcceleratorKeyPressed(controller.get(), keys.get(), &token);
  };
  HRESULT result = configure();
  if (FAILED(result)) {
    view.reset();
    controller->lpVtbl->Close(controller.get());
    return result;
  }
  controller_ = std::move(controller);
  view_ = std::move(view);
  return S_OK;
}

// The counterpart, for steps that run in callbacks, of the errors start() returns directly.
void WebView2Host::fail(uint32_t generation, HRESULT result) {
  events_.webview_started(generation, hresult_failure("start the web view", result));
}

HRESULT WebView2Host::on_page_message(wv2::ICoreWebView2* sender, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoTaskText json;
  HRESULT result = args->lpVtbl->get_WebMessageAsJson(args, json.put());
  if (FAILED(result)) return result;
  // After close() view_ is empty, which matches no sender, so late messages are dropped as well.
  if (!same_object(view_.get(), sender)) return S_OK;  // a view released meanwhile
  CoTaskText source;  // stays empty when unreadable, which the sender check refuses
  args->lpVtbl->get_Source(args, source.put());
  // This event carries only the top-level document's messages: frames have their own event,
  // which the host never listens to.
  PageMessage message;
  message.json = wide_to_utf8(json.get());
  message.source = wide_to_utf8(source.get());
  message.main_frame = true;
  // A mark counts only from a sender that page_message_allowed accepts; otherwise it goes on as an
  // ordinary message and cannot end a drain.
  if (uint64_t id = drain_mark_id(message.json); id != 0 && page_message_allowed(message)) {
    // Only ever rises. If drain 3 timed out and its mark arrives while drain 4 waits, this becomes
    // 3, which is still below 4, and the wait goes on.
    if (id > drain_seen_) drain_seen_ = id;
    return S_OK;
  }
  events_.page_message(message);
  return S_OK;
}

// A generation older than the current start is ignored, so a late discard cannot close its
// successor.
void WebView2Host::discard(uint32_t generation) {
  if (generation == generation_) close();
}

// Clearing active_ first makes current() false for any callback that runs during Close(). Calling
// this again is harmless, and emptying view_ also ends a drain() that is waiting further up the
// stack.
void WebView2Host::close() {
  active_ = false;
  view_.reset();
  if (controller_) {
    controller_->lpVtbl->Close(controller_.get());
    controller_.reset();
  }
}

Result<void> WebView2Host::add_startup_script(uint32_t generation, const std::string& script) {
  if (!view_ || !current(generation))
    return hresult_failure("add the start-up script", HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  auto handler = ScriptAdded::make([self = std::weak_ptr(alive_), generation](HRESULT result, LPCWSTR id) {
    // The id exists only during the callback and is converted to a string here; null becomes an
    // empty one. The event carries the generation the script was added for, even if another start
    // has followed.
    if (auto host = self.lock())
      (*host)->events_.startup_script_added(generation, SUCCEEDED(result), id ? wide_to_utf8(id) : "");
    return S_OK;
  });
  std::wstring text = utf8_to_wide(script);
  HRESULT result = view_->lpVtbl->AddScriptToExecuteOnDocumentCreated(view_.get(), text.c_str(), handler.get());
  if (FAILED(result)) return hresult_failure("add the start-up script", result);
  return {};
}

void WebView2Host::remove_startup_script(const std::string& script_id) {
  if (!view_) return;
  std::wstring id = utf8_to_wide(script_id);
  view_->lpVtbl->RemoveScriptToExecuteOnDocumentCreated(view_.get(), id.c_str());
}

namespace {

Result<void> checked(const char* step, HRESULT result) {
  if (FAILED(result)) return hresult_failure(step, result);
  return {};
}

std::unexpected<Error> no_view(const char* step) {
  return fail_with(ErrorKind::Missing, step, "no web view is open");
}

}  // namespace

// Success means that the request was accepted. The address still passes the NavigationStarting
// handler, which cancels anything that is not the interface's own page.
Result<void> WebView2Host::navigate(const std::string& url) {
  if (!view_) return no_view("open the page");
  std::wstring address = utf8_to_wide(url);
  return checked("open the page", view_->lpVtbl->Navigate(view_.get(), address.c_str()));
}

Result<void> WebView2Host::reload() {
  if (!view_) return no_view("reload the page");
  return checked("reload the page", view_->lpVtbl->Reload(view_.get()));
}

Result<void> WebView2Host::post_json(const std::string& json) {
  if (!view_) return no_view("post to the page");
  std::wstring text = utf8_to_wide(json);
  return checked("post to the page", view_->lpVtbl->PostWebMessageAsJson(view_.get(), text.c_str()));
}

// Reports only whether the runtime took the script; what the script returns or throws is dropped
// by the empty handler.
Result<void> WebView2Host::execute_script(const std::string& script) {
  if (!view_) return no_view("run a script in the page");
  auto handler = ScriptExecuted::make([](HRESULT, LPCWSTR) { return S_OK; });
  std::wstring text = utf8_to_wide(script);
  return checked("run a script in the page", view_->lpVtbl->ExecuteScript(view_.get(), text.c_str(), handler.get()));
}

// Posts a numbered mark from the page and pumps this thread's messages until the mark returns, the
// view goes away or time runs out. Pumping is essential, since the runtime delivers its callbacks
// through this message loop. Other window messages are dispatched too, so callers must expect host
// methods to run meanwhile.
Result<void> WebView2Host::drain(uint32_t timeout_ms) {
  // Nothing to wait for: no view, or a drain already waiting further up the stack.
  if (!view_ || draining_) return {};
  // Ids start at 1, because drain_mark_id() uses 0 for "no mark".
  const uint64_t id = ++drain_sent_;
  // A task behind the ones already queued, among them the page's answer to "flush": its mark
  // reaches us after every message those sent.
  std::string script = "setTimeout(function(){var w=window.chrome&&window.chrome.webview;if(w)w.postMessage('#drained:" +
                       std::to_string(id) + "')},0)";
  if (auto asked = execute_script(script); !asked) return asked;
  draining_ = true;
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  // view_ is tested on each round because a dispatched message may have closed it.
  while (view_ && drain_seen_ < id) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    // The break above keeps the difference positive: with a timeout of 500 ms and 200 gone, it
    // waits at most 300. MWMO_INPUTAVAILABLE also wakes for messages already seen but still
    // queued, which would otherwise lie there until the deadline.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that waits for it
        draining_ = false;
        return {};
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  draining_ = false;
  // A view that closed meanwhile is no timeout: no more messages can come from it.
  if (view_ && drain_seen_ < id)
    return fail_with(ErrorKind::TimedOut, "wait for the page's last messages",
                     "the page did not answer within " + std::to_string(timeout_ms) + " ms");
  return {};
}

Result<void> WebView2Host::capture_png(const std::string& path) {
  if (!view_) return no_view("capture the page");
  std::wstring file = utf8_to_wide(path);
  Com<IStream> stream;
  if (HRESULT opened = SHCreateStreamOnFileEx(file.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_DENY_WRITE,
                                              FILE_ATTRIBUTE_NORMAL, TRUE, nullptr, stream.put());
      FAILED(opened))
    return hresult_failure("capture the page", opened);
  // Taken before the handler is made, since moving stream into the lambda empties the local one.
  // The pointer stays valid as long as the handler holds that reference.
  IStream* target = stream.get();
  auto handler = PreviewCaptured::make([self = std::weak_ptr(alive_), file, stream = std::move(stream)](HRESULT result) mutable {
    bool ok = SUCCEEDED(result) && SUCCEEDED(stream->Commit(STGC_DEFAULT));
    // Must come before the delete, which fails while the stream has the file open.
    stream.reset();  // closes the file
    if (!ok) DeleteFileW(file.c_str());  // no half-written picture stays behind
    if (auto host = self.lock()) (*host)->events_.capture_finished(ok);
    return S_OK;
  });
  if (HRESULT asked = view_->lpVtbl->CapturePreview(view_.get(), wv2::COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG,
                                                    target, handler.get());
      FAILED(asked)) {
    // Releases the handler and with it the stream, so that the file can be deleted. The failure is
    // returned here, not told through capture_finished.
    handler.reset();
    DeleteFileW(file.c_str());
    return hresult_failure("capture the page", asked);
  }
  return {};
}

void WebView2Host::set_background(uint32_t rgb) {
  // Remembered even without a controller: a start still under way reads it in set_up(). The next
  // start() replaces it with its own spec's colour.
  spec_.background = rgb;
  if (auto c2 = controller_.query<wv2::ICoreWebView2Controller2>(wv2::IID_ICoreWebView2Controller2))
    c2->lpVtbl->put_DefaultBackgroundColor(c2.get(), opaque(rgb));
}

void WebView2Host::focus() {
  if (controller_) controller_->lpVtbl->MoveFocus(controller_.get(), wv2::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// set_up() gives the view no bounds, so it gets its size here. The runtime cannot see the parent
// window move by itself, hence the notification, which keeps things like its pop-ups in the right
// place.
void WebView2Host::fit() {
  if (!controller_) return;
  RECT client{};
  if (!GetClientRect(window_, &client)) return;
  controller_->lpVtbl->put_Bounds(controller_.get(), client);
  controller_->lpVtbl->NotifyParentWindowPositionChanged(controller_.get());
}

}  // namespace tarvelle::win_edge
