// The web view host on a fake runtime: what it asks of the environment, controller and view,
// what it tells the core, the references it takes and gives back, on every path.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/config.h"
#include "app/page_address.h"
#include "app/win/webview2_host.h"
#include "data/error.h"
#include "data/utf16.h"
#include "fake_runtime.h"

namespace tarvelle::test {
namespace {

using win_edge::Com;
using win_edge::live_handlers;
using win_edge::WebView2Host;

// Stores each callback in arrival order so a test can compare whole vectors afterwards. While
// `host` is set, a failed start or a loss calls back into the host from inside its own report, so
// the host has to cope with being closed before that call returns.
struct Recorder : win_edge::WebView2Events {
  struct Started {
    uint32_t generation;
    bool ok;
    std::string error;
  };
  std::vector<Started> started;
  std::vector<uint32_t> lost;
  std::vector<std::string> scripts;  // "generation:ok:id"
  std::vector<PageMessage> messages;
  std::vector<bool> captures;
  // What the core does when a start fails: it closes the web view.
  WebView2Host* host = nullptr;

  void webview_started(uint32_t generation, const Result<void>& outcome) override {
    // An error may be read only from an outcome that holds no value, so a success is stored with
    // an empty string. The entry is pushed before the close below, and so stands whatever the
    // close does.
    started.push_back({generation, outcome.has_value(), outcome ? std::string() : outcome.error().message});
    if (!outcome && host) host->close();
  }
  void webview_lost(uint32_t generation) override {
    lost.push_back(generation);
    if (host) host->close();
  }
  void startup_script_added(uint32_t generation, bool ok, const std::string& id) override {
    scripts.push_back(std::to_string(generation) + ":" + (ok ? "ok" : "failed") + ":" + id);
  }
  void page_message(const PageMessage& message) override { messages.push_back(message); }
  void capture_finished(bool ok) override { captures.push_back(ok); }
};

// A window of the process's own, enough for a parent, its client area and its messages.
HWND make_window() {
  // The initializer of a function static runs once per process, so the class is registered a
  // single time however many tests make a window. A second RegisterClassW under the same name
  // would fail.
  static const wchar_t* CLASS = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarvelleWebViewTest";
    RegisterClassW(&wc);
    return L"TarvelleWebViewTest";
  }();
  // A child of HWND_MESSAGE is never shown and gets no broadcasts, yet it has a client rectangle
  // and receives posted messages and timers, which is all these tests use.
  return CreateWindowExW(0, CLASS, L"", 0, 0, 0, 800, 600, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Gives each test a fresh fake, recorder, host and window. Members are built in the order they
// stand here: the host takes `events` by reference, so `events` must come first and outlive it.
class Host : public ::testing::Test {
 protected:
  FakeRuntime rt;
  Recorder events;
  // The host gets its loader entry from this function, so a start reaches the fake's plain entry
  // point and no DLL is loaded.
  std::unique_ptr<WebView2Host> host =
      std::make_unique<WebView2Host>(events, [] { return win_edge::LoaderEntry(FakeRuntime::entry()); });
  HWND window = make_window();

  // Host and recorder refer to each other, so the recorder's pointer can be set only once both
  // exist. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_NE(window, nullptr);
    events.host = host.get();
  }

  // The order matters: the host gives up its references first, then the fake drops completion
  // handlers that were never called, and only then can the counts be expected to be zero. The
  // parent window goes last, after everything that was given its handle.
  void TearDown() override {
    host.reset();
    // A start that was abandoned or never completed leaves its handler in these lists, where it
    // would still count as live.
    rt.environment_waits.clear();
    rt.controller_waits.clear();
    // Every object of the runtime and every handler of ours has been given back.
    EXPECT_EQ(rt.live, 0);
    // This counter belongs to the whole process and is not reset between tests, so a handler
    // leaked by one test also fails the tests that run after it.
    EXPECT_EQ(live_handlers.load(), 0);
    DestroyWindow(window);
  }

  WebViewSpec spec(uint32_t generation) {
    WebViewSpec s;
    s.generation = generation;
    // The accented letters take two bytes each in UTF-8 but one unit each in UTF-16, so a path
    // widened byte by byte would not match the one the setup test expects.
    s.user_data_folder = "C:\\Users\\Añá\\AppData\\Local\\Tarvelle\\webview";
    s.ui_folder = "C:\\Program Files\\Tarvelle\\ui";
    s.background = 0x14110C;
    return s;
  }

  // A start that goes through; the view is then ready.
  void start_up(uint32_t generation = 1) {
    // The environment must be completed before the controller, because the host asks for a
    // controller only once it has an environment. The ASSERT macros leave this helper alone, not
    // the calling test, which carries on after a failure here.
    auto started_now = host->start(window, spec(generation));
    ASSERT_TRUE(started_now) << started_now.error().describe();
    rt.complete_environment();
    rt.complete_controller();
    ASSERT_FALSE(events.started.empty());
    ASSERT_TRUE(events.started.back().ok) << events.started.back().error;
    ASSERT_TRUE(host->has_view());
  }

  template <class Args, class Handler>
  HRESULT fire(std::vector<Com<Handler>>& handlers, Args* args) {
    // The result of the last handler wins, and an empty list gives S_OK, so S_OK alone does not
    // prove that anything was called. Not suited to an event that can make the host release the
    // view: the list being walked belongs to that view.
    HRESULT result = S_OK;
    for (auto& h : handlers) result = h->lpVtbl->Invoke(h.get(), rt.view, args);
    return result;
  }

  HRESULT post_from_page(const std::wstring& json, const std::wstring& source) {
    // A fake starts with one reference, and `adopt` takes that one over without adding another.
    // The arguments are therefore deleted on return unless a handler kept a reference.
    auto args = Com<wv2::ICoreWebView2WebMessageReceivedEventArgs>::adopt(new MessageArgs(rt, json, source));
    return fire(rt.view->on_message, args.get());
  }
};

// The wide form of the address used by the navigation and message tests. The .invalid top-level
// domain is reserved and does not resolve, so the name can't belong to a real site.
const std::wstring OWN_PAGE = L"https://app.tarvelle.invalid/index.html";

TEST_F(Host, SetsUpTheViewForTheInterface) {
  start_up();
  EXPECT_EQ(rt.user_data_folder, L"C:\\Users\\Añá\\AppData\\Local\\Tarvelle\\webview");
  EXPECT_EQ(rt.controller_parent, window);
  View& view = *rt.view;
  // The cast holds because the view's settings object is the fake's own `Settings`. Its map has an
  // entry only for properties that were put, so a forgotten setting is missing rather than FALSE.
  auto& settings = static_cast<Settings*>(view.settings.get())->values;
  const std::map<std::string, BOOL> expected = {
      {"IsWebMessageEnabled", TRUE},           {"AreDevToolsEnabled", FALSE},
      {"AreDefaultContextMenusEnabled", FALSE}, {"IsStatusBarEnabled", FALSE},
      {"IsZoomControlEnabled", FALSE},          {"AreBrowserAcceleratorKeysEnabled", FALSE},
      {"IsPasswordAutosaveEnabled", FALSE},     {"IsGeneralAutofillEnabled", FALSE},
  };
  // Comparing the whole map also catches a property put in addition to these eight. A setting
  // added to the host has to be added here too.
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(view.mapped_host, L"app.tarvelle.invalid");
  EXPECT_EQ(view.mapped_folder, L"C:\\Program Files\\Tarvelle\\ui");
  EXPECT_EQ(view.mapped_access, wv2::COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS);
  EXPECT_EQ(view.on_new_window.size(), 1u);
  EXPECT_EQ(view.on_navigation.size(), 1u);
  EXPECT_EQ(view.on_message.size(), 1u);
  EXPECT_EQ(view.on_process_failed.size(), 1u);
  EXPECT_EQ(rt.controller->on_key.size(), 1u);
  // The theme's background, opaque, painted before the page draws.
  ASSERT_EQ(rt.controller->backgrounds.size(), 1u);
  auto c = rt.controller->backgrounds[0];
  // The spec's 0x14110C splits into red 0x14, green 0x11 and blue 0x0C, with alpha set to 255.
  // Swapping red and blue would give 0x0C, 0x11, 0x14 and fail.
  EXPECT_EQ(std::vector<int>({c.A, c.R, c.G, c.B}), std::vector<int>({255, 0x14, 0x11, 0x0C}));
}

TEST_F(Host, OlderRuntimesWithoutTheNewerSettingsStillStart) {
  // These are set before the start because the host asks for the newer interfaces while it sets up
  // the view. `start_up` itself asserts that the start still succeeds without them.
  rt.offers_settings3 = false;
  rt.offers_settings4 = false;
  rt.offers_controller2 = false;
  start_up();
  auto& settings = static_cast<Settings*>(rt.view->settings.get())->values;
  EXPECT_FALSE(settings.contains("AreBrowserAcceleratorKeysEnabled"));
  EXPECT_FALSE(settings.contains("IsPasswordAutosaveEnabled"));
  EXPECT_TRUE(rt.controller->backgrounds.empty());
}

// Every step that can fail ends the start with that step's system text; nothing is kept.
TEST_F(Host, EveryFailingStepReportsItsReasonAndKeepsNothing) {
  const HRESULT REFUSED = E_ACCESSDENIED;
  struct Case {
    const char* step;
    // Prepares the fake before the start. Rows with an empty function fail through the arguments
    // of a completion instead, which the loop picks by the row's name.
    std::function<void(FakeRuntime&)> arrange;
    HRESULT expected;
    bool controller_made;
  };
  // The rows follow the order of the start, so each one gets past the steps above it and stops at
  // its own. A refusal must surface with its own code; a success that delivers no object must
  // surface as E_FAIL.
  const std::vector<Case> cases = {
      {"environment call", [&](FakeRuntime& r) { r.failures["CreateEnvironment"] = REFUSED; }, REFUSED, false},
      {"environment result", [&](FakeRuntime&) {}, REFUSED, false},
      {"no environment", [&](FakeRuntime&) {}, E_FAIL, false},
      {"controller call", [&](FakeRuntime& r) { r.failures["CreateCoreWebView2Controller"] = REFUSED; }, REFUSED, false},
      {"controller result", [&](FakeRuntime&) {}, REFUSED, false},
      {"no controller", [&](FakeRuntime&) {}, E_FAIL, false},
      {"no view", [&](FakeRuntime& r) { r.controller_without_view = true; }, E_FAIL, true},
      {"view refused", [&](FakeRuntime& r) { r.failures["get_CoreWebView2"] = REFUSED; }, REFUSED, true},
      {"settings", [&](FakeRuntime& r) { r.failures["get_Settings"] = REFUSED; }, REFUSED, true},
      {"a setting", [&](FakeRuntime& r) { r.failures["IsStatusBarEnabled"] = REFUSED; }, REFUSED, true},
      {"a newer setting", [&](FakeRuntime& r) { r.failures["IsPasswordAutosaveEnabled"] = REFUSED; }, REFUSED, true},
      {"no folder mapping", [&](FakeRuntime& r) { r.offers_view3 = false; }, E_NOINTERFACE, true},
      {"folder mapping", [&](FakeRuntime& r) { r.failures["SetVirtualHostNameToFolderMapping"] = REFUSED; }, REFUSED, true},
      {"page messages", [&](FakeRuntime& r) { r.failures["add_WebMessageReceived"] = REFUSED; }, REFUSED, true},
      {"keys", [&](FakeRuntime& r) { r.failures["add_AcceleratorKeyPressed"] = REFUSED; }, REFUSED, true},
  };
  uint32_t generation = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // All rows share one fake and one host, so every answer that a row can change is put back
    // first. Otherwise a row could fail at the step of an earlier one.
    rt.failures.clear();
    rt.offers_view3 = true;
    rt.controller_without_view = false;
    c.arrange(rt);
    events.started.clear();
    // Each start has a generation of its own, beginning at 1, so a report left over from an
    // earlier row would show the wrong number.
    auto called = host->start(window, spec(++generation));
    std::string step = c.step;
    // A refusal of the very first call is returned by `start` itself. Nothing is pending then, so
    // the completions and the check for a reported event are skipped.
    if (step == "environment call") {
      ASSERT_FALSE(called);
      EXPECT_EQ(called.error().message, win_edge::hresult_text(c.expected));
      continue;
    }
    ASSERT_TRUE(called) << called.error().describe();
    if (step == "environment result") rt.complete_environment(REFUSED);
    else if (step == "no environment") rt.complete_environment(S_OK, false);
    else rt.complete_environment();
    // Rows that stop at the environment or at the controller call leave no controller wait, so
    // there is nothing to complete for them.
    if (!rt.controller_waits.empty()) {
      if (step == "controller result") rt.complete_controller(REFUSED);
      else if (step == "no controller") rt.complete_controller(S_OK, false);
      else rt.complete_controller();
    }
    // Exactly one report is expected, although the recorder closes the host from inside that
    // report.
    ASSERT_EQ(events.started.size(), 1u);
    EXPECT_EQ(events.started[0].generation, generation);
    EXPECT_FALSE(events.started[0].ok);
    EXPECT_EQ(events.started[0].error, win_edge::hresult_text(c.expected));
    EXPECT_FALSE(host->has_view());
    EXPECT_EQ(rt.live, 0);  // a controller that came was closed and released
    EXPECT_EQ(live_handlers.load(), 0);
  }
}

TEST_F(Host, MissingLoaderIsReportedWithTheSystemText) {
  // A second host whose loader fails, independent of the fixture's host, which is never started
  // here. The failure must come back from `start` with its system text unchanged.
  WebView2Host without(events, [] {
    return win_edge::LoaderEntry(win_edge::hresult_failure("load WebView2Loader.dll", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)));
  });
  auto started = without.start(window, spec(1));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, win_edge::hresult_text(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)));
  EXPECT_FALSE(started.error().message.empty());
  EXPECT_FALSE(without.has_view());
}

// A hide while the start is under way: what arrives later is released (a controller also
// closed) without a word, and the next start works.
TEST_F(Host, AbandonedStartsAreReleasedSilently) {
  // Closed before the environment arrives: the late environment must not lead to a request for a
  // controller.
  ASSERT_TRUE(host->start(window, spec(1)));
  host->close();
  rt.complete_environment();
  EXPECT_TRUE(rt.controller_waits.empty());

  // Closed one step later, while the controller is pending. It can no longer be refused on
  // arrival, so the host has to let it go.
  ASSERT_TRUE(host->start(window, spec(2)));
  rt.complete_environment();
  host->close();
  rt.complete_controller();
  EXPECT_TRUE(events.started.empty());
  EXPECT_EQ(rt.live, 0);  // the late controller was closed and let go

  start_up(3);
  // The vector was never cleared, so a single entry, of generation 3, shows that starts 1 and 2
  // reported neither success nor failure.
  EXPECT_EQ(events.started.size(), 1u);
  EXPECT_EQ(events.started[0].generation, 3u);
}

TEST_F(Host, ShowAndHideCyclesLeaveNothingBehind) {
  // Each start after the first follows a close on the same host. The counts are checked in every
  // round, so a leak shows in the round that caused it.
  for (uint32_t generation = 1; generation <= 3; ++generation) {
    start_up(generation);
    Controller* controller = rt.controller;
    host->close();
    EXPECT_EQ(rt.controller, nullptr);  // closed and released
    (void)controller;
    EXPECT_EQ(rt.live, 0);
    EXPECT_EQ(live_handlers.load(), 0);
  }
}

TEST_F(Host, PageMessagesCarryTheirSenderToTheCore) {
  start_up();
  EXPECT_EQ(post_from_page(LR"({"type":"save","id":"p1"})", OWN_PAGE), S_OK);
  // An unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(post_from_page(std::wstring(L"{\"t\":\"") + L'\xD800' + L"\"}", OWN_PAGE), S_OK);
  ASSERT_EQ(events.messages.size(), 2u);
  EXPECT_EQ(events.messages[0].json, R"({"type":"save","id":"p1"})");
  EXPECT_EQ(events.messages[0].source, "https://app.tarvelle.invalid/index.html");
  EXPECT_TRUE(events.messages[0].main_frame);
  // EF BF BD is U+FFFD in UTF-8. A lone 0xD800 has no valid UTF-8 form; encoding it directly as ED
  // A0 80 would hand the core malformed text.
  EXPECT_EQ(events.messages[1].json, "{\"t\":\"\xEF\xBF\xBD\"}");

  // A message whose text cannot be read fails the event and reaches nobody.
  auto args = Com<wv2::ICoreWebView2WebMessageReceivedEventArgs>::adopt(new MessageArgs(rt, L"{}", OWN_PAGE));
  // Makes reading the message text fail inside the handler. With one handler registered, `fire`
  // returns exactly what that handler returned.
  static_cast<MessageArgs*>(args.get())->json_result = E_OUTOFMEMORY;
  EXPECT_EQ(fire(rt.view->on_message, args.get()), E_OUTOFMEMORY);
  EXPECT_EQ(events.messages.size(), 2u);
}

TEST_F(Host, TheViewIsKnownByItsIdentityNotByThePointerItPasses) {
  start_up();
  // COM lets one object hand out different addresses for its interfaces, but asking any of them
  // for IUnknown must give the same pointer. That pointer is what tells whether two interface
  // pointers mean the same view.
  View& view = *rt.view;
  // Another interface pointer of the same view: its messages and its failures are the view's.
  auto args = Com<wv2::ICoreWebView2WebMessageReceivedEventArgs>::adopt(new MessageArgs(rt, LR"({"type":"ready"})", OWN_PAGE));
  auto& on_message = view.on_message.front();
  EXPECT_EQ(on_message->lpVtbl->Invoke(on_message.get(), view.other_face(), args.get()), S_OK);
  ASSERT_EQ(events.messages.size(), 1u);
  EXPECT_EQ(events.messages[0].json, R"({"type":"ready"})");

  // Another view's messages and failures reach nobody.
  auto stranger = Com<wv2::ICoreWebView2>::adopt(new View(rt));
  // A second `View` now exists in the same fake, so `rt.view` is pointed back at the view the host
  // owns.
  rt.view = &view;
  EXPECT_EQ(on_message->lpVtbl->Invoke(on_message.get(), stranger.get(), args.get()), S_OK);
  EXPECT_EQ(events.messages.size(), 1u);
  auto died = Com<wv2::ICoreWebView2ProcessFailedEventArgs>::adopt(
      new ProcessArgs(rt, wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
  // A reference of the test's own: a reported loss makes the recorder close the host, which can
  // release the view and the handlers it holds while this one is still running.
  auto on_failure = Com<wv2::ICoreWebView2ProcessFailedEventHandler>::retain(view.on_process_failed.front().get());
  EXPECT_EQ(on_failure->lpVtbl->Invoke(on_failure.get(), stranger.get(), died.get()), S_OK);
  EXPECT_TRUE(events.lost.empty());
  EXPECT_TRUE(host->has_view());

  // The view's other address is enough to report the loss. The recorder closes the host during
  // this call, so `view` must not be used afterwards.
  EXPECT_EQ(on_failure->lpVtbl->Invoke(on_failure.get(), view.other_face(), died.get()), S_OK);
  EXPECT_EQ(events.lost, std::vector<uint32_t>{1});
}

TEST_F(Host, OnlyTheInterfacesOwnAddressesAreShown) {
  start_up();
  // Scheme and host match in any letter case. The address under example.com begins with the whole
  // own host name, so a comparison that stopped before the slash after the host would let it
  // through.
  const std::vector<std::pair<std::wstring, bool>> cases = {
      {OWN_PAGE, true},
      {L"HTTPS://APP.TARVELLE.INVALID/index.html", true},
      {L"https://app.tarvelle.invalid/js/views/list.js", true},
      {L"about:blank", true},
      {L"https://example.com/", false},
      {L"https://app.tarvelle.invalid.example.com/", false},
      {L"http://app.tarvelle.invalid/index.html", false},
      {L"file:///C:/Windows/win.ini", false},
      {L"javascript:alert(1)", false},
  };
  for (const auto& [uri, shown] : cases) {
    auto args = Com<wv2::ICoreWebView2NavigationStartingEventArgs>::adopt(new NavigationArgs(rt, uri));
    // Refusing an address is not an error: the handler returns S_OK either way, and the decision
    // is in the cancel flag, which starts as FALSE.
    EXPECT_EQ(fire(rt.view->on_navigation, args.get()), S_OK);
    EXPECT_EQ(static_cast<NavigationArgs*>(args.get())->cancel, shown ? FALSE : TRUE) << wide_to_utf8(uri);
  }
}

TEST_F(Host, NoWindowEverOpens) {
  start_up();
  auto args = Com<wv2::ICoreWebView2NewWindowRequestedEventArgs>::adopt(new NewWindowArgs(rt));
  EXPECT_EQ(fire(rt.view->on_new_window, args.get()), S_OK);
  // Marking the request as handled without supplying a view keeps the runtime from opening a
  // window of its own.
  EXPECT_EQ(static_cast<NewWindowArgs*>(args.get())->handled, TRUE);
}

TEST_F(Host, AltF4InThePageClosesTheWindow) {
  start_up();
  // Windows reports a key pressed with Alt as a system key, which is how Alt+F4 differs from F4
  // alone. Kind and key must both match, and the release of the key must not close the window a
  // second time.
  struct Case {
    wv2::COREWEBVIEW2_KEY_EVENT_KIND kind;
    UINT key;
    bool closes;
  };
  const Case cases[] = {
      {wv2::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, VK_F4, true},
      {wv2::COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F4, false},  // F4 alone
      {wv2::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP, VK_F4, false},
      {wv2::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, VK_F5, false},
  };
  for (const Case& c : cases) {
    auto args = Com<wv2::ICoreWebView2AcceleratorKeyPressedEventArgs>::adopt(new KeyArgs(rt, c.kind, c.key));
    auto& handler = rt.controller->on_key.front();
    EXPECT_EQ(handler->lpVtbl->Invoke(handler.get(), rt.controller, args.get()), S_OK);
    MSG msg;
    // Only a posted WM_CLOSE can be found this way; a sent one would go straight to the window
    // procedure. It is removed but not dispatched, since DefWindowProcW would destroy the window
    // the later cases need, and removing it keeps it from counting for the next case.
    bool closed = PeekMessageW(&msg, window, WM_CLOSE, WM_CLOSE, PM_REMOVE);
    EXPECT_EQ(closed, c.closes) << c.kind << " " << c.key;
    EXPECT_EQ(static_cast<KeyArgs*>(args.get())->handled, c.closes ? TRUE : FALSE);
  }
  auto broken = Com<wv2::ICoreWebView2AcceleratorKeyPressedEventArgs>::adopt(
      new KeyArgs(rt, wv2::COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, VK_F4));
  // When the kind of key can't be read, the handler must pass that failure on rather than treat
  // the key as Alt+F4.
  static_cast<KeyArgs*>(broken.get())->kind_result = E_FAIL;
  auto& handler = rt.controller->on_key.front();
  EXPECT_EQ(handler->lpVtbl->Invoke(handler.get(), rt.controller, broken.get()), E_FAIL);
}

TEST_F(Host, AViewWhoseBrowserOrPageDiedIsLost) {
  const std::pair<wv2::COREWEBVIEW2_PROCESS_FAILED_KIND, bool> cases[] = {
      {wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, false},
      {wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, false},
      {wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, true},
      {wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, true},
  };
  uint32_t generation = 0;
  // The harmless kinds come first and keep the view, so generation 1 serves the first three cases.
  // The render process exit loses it, the last case starts generation 2, and the expected loss is
  // then {2}.
  for (const auto& [kind, lost] : cases) {
    events.lost.clear();
    if (!host->has_view()) start_up(++generation);
    auto args = Com<wv2::ICoreWebView2ProcessFailedEventArgs>::adopt(new ProcessArgs(rt, kind));
    // The view may go away within the event; the handler stays valid until it returns.
    auto handler = Com<wv2::ICoreWebView2ProcessFailedEventHandler>::retain(rt.view->on_process_failed.front().get());
    EXPECT_EQ(handler->lpVtbl->Invoke(handler.get(), rt.view, args.get()), S_OK);
    EXPECT_EQ(events.lost, lost ? std::vector<uint32_t>{generation} : std::vector<uint32_t>{}) << kind;
    EXPECT_EQ(host->has_view(), !lost);
  }
}

TEST_F(Host, StartupScriptsAreAddedRemovedAndConfirmedWithTheirGeneration) {
  auto early = host->add_startup_script(1, "x");  // no view yet
  ASSERT_FALSE(early);
  EXPECT_FALSE(early.error().message.empty());
  start_up(4);
  // The view is of generation 4, so a request meant for 3 is refused. The count of one script
  // below shows that it never reached the view.
  EXPECT_FALSE(host->add_startup_script(3, "x"));  // another generation's view
  ASSERT_TRUE(host->add_startup_script(4, "window.__APP__=null;"));
  ASSERT_EQ(rt.view->scripts.size(), 1u);
  EXPECT_EQ(rt.view->scripts[0].text, L"window.__APP__=null;");
  auto& done = rt.view->scripts[0].done;
  // Plays the runtime's answer. The host must pair the id with the generation the script was added
  // under, giving "4:ok:{A1}", and the same id then removes the script.
  done->lpVtbl->Invoke(done.get(), S_OK, L"{A1}");
  EXPECT_EQ(events.scripts, std::vector<std::string>{"4:ok:{A1}"});
  host->remove_startup_script("{A1}");
  EXPECT_EQ(rt.view->removed_scripts, std::vector<std::wstring>{L"{A1}"});

  // From here the fake refuses the call itself, so there is no completion to wait for and the
  // reason has to come back from `add_startup_script`.
  rt.failures["AddScriptToExecuteOnDocumentCreated"] = E_ACCESSDENIED;
  auto refused = host->add_startup_script(4, "y");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, win_edge::hresult_text(E_ACCESSDENIED));
}

TEST_F(Host, CallsWithoutAViewAnswerFalse) {
  // The host was never started. Calls with a result must report failure, those without one must
  // simply return, and a drain succeeds at once because no page can still owe a message.
  EXPECT_FALSE(host->navigate("https://app.tarvelle.invalid/index.html"));
  EXPECT_FALSE(host->reload());
  EXPECT_FALSE(host->post_json("{}"));
  EXPECT_FALSE(host->execute_script("1"));
  EXPECT_FALSE(host->capture_png("C:\\shot.png"));
  host->set_background(0);
  host->focus();
  host->fit();
  EXPECT_TRUE(host->drain(10));  // nothing to wait for
  EXPECT_EQ(rt.live, 0);
}

TEST_F(Host, TheViewFillsTheWindowTakesFocusAndFollowsTheTheme) {
  start_up();
  EXPECT_TRUE(host->navigate("https://app.tarvelle.invalid/index.html"));
  EXPECT_TRUE(host->reload());
  ASSERT_TRUE(host->post_json(R"({"type":"pause"})"));
  EXPECT_EQ(rt.view->navigations, std::vector<std::wstring>{OWN_PAGE});
  EXPECT_EQ(rt.view->reloads, 1);
  EXPECT_EQ(rt.view->posted_json, std::vector<std::wstring>{LR"({"type":"pause"})"});

  host->fit();
  RECT client{};
  GetClientRect(window, &client);
  // One entry means that `fit` placed the view once and that the start had recorded no bounds
  // before it.
  ASSERT_EQ(rt.controller->bounds.size(), 1u);
  EXPECT_EQ(rt.controller->bounds[0].right, client.right);
  EXPECT_EQ(rt.controller->bounds[0].bottom, client.bottom);
  EXPECT_EQ(rt.controller->parent_moves, 1);
  host->focus();
  EXPECT_EQ(rt.controller->focus_calls, 1);
  host->set_background(0xABCDEF);
  // The start already recorded the theme's background, so the new colour is the last entry:
  // 0xABCDEF gives red 0xAB, green 0xCD and blue 0xEF.
  auto c = rt.controller->backgrounds.back();
  EXPECT_EQ(std::vector<int>({c.A, c.R, c.G, c.B}), std::vector<int>({255, 0xAB, 0xCD, 0xEF}));
}

TEST_F(Host, ShotCaptureWritesThePictureOrLeavesNoFile) {
  start_up();
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  auto folder = std::filesystem::temp_directory_path() / ("tarvelle-shot-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder);
  auto shot = folder / "shot.png";
  // Success here means only that the capture has begun. Its outcome arrives later through
  // `capture_finished`, once the completion handler is invoked.
  ASSERT_TRUE(host->capture_png(path_text(shot)));
  auto& done = rt.view->capture_done;
  done->lpVtbl->Invoke(done.get(), S_OK);
  // `done` refers to the view's own field, so this drops the fake's reference to the handler, and
  // with it whatever only the handler kept alive, before the file is read.
  done.reset();
  EXPECT_EQ(events.captures, std::vector<bool>{true});
  std::ifstream in(shot, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Windows would not let the folder be removed at the end while this stream still had the file
  // open.
  in.close();
  EXPECT_TRUE(bytes.starts_with("\x89PNG"));

  // A capture the runtime fails leaves no half-written file.
  auto failed = folder / "failed.png";
  ASSERT_TRUE(host->capture_png(path_text(failed)));
  rt.view->capture_done->lpVtbl->Invoke(rt.view->capture_done.get(), E_FAIL);
  rt.view->capture_done.reset();
  EXPECT_EQ(events.captures, (std::vector<bool>{true, false}));
  EXPECT_FALSE(std::filesystem::exists(failed));

  // Now the capture is refused at the call rather than at its completion; that path must not leave
  // a file behind either.
  rt.failures["CapturePreview"] = E_FAIL;
  EXPECT_FALSE(host->capture_png(path_text(failed)));
  EXPECT_FALSE(std::filesystem::exists(failed));
  std::filesystem::remove_all(folder);
}

// The drain waits for the page's mark behind everything it sent, and no longer than it may.
TEST_F(Host, DrainWaitsForThePagesMarkOrItsTimeLimit) {
  start_up();
  // The page answers the drain script from the message loop, as the runtime would.
  SetTimer(window, 1, 10, [](HWND w, UINT, UINT_PTR id, DWORD) {
    // Makes the timer fire once. A timer left running would answer the second drain too, which has
    // to go unanswered. It can fire at all only because the drain dispatches messages while it
    // waits.
    KillTimer(w, id);
    // A timer procedure is a plain function, so the lambda can't capture the fixture and finds the
    // fake through the static pointer.
    FakeRuntime& r = *FakeRuntime::current;
    ASSERT_FALSE(r.view->executions.empty());
    std::wstring script = r.view->executions.back().text;
    auto at = script.find(L"#drained:");
    // Cuts from the '#' up to, but not including, the closing single quote: a script containing
    // '#drained:7' would give #drained:7. The mark has to stay inside single quotes in the script
    // for this to work.
    std::wstring mark = script.substr(at, script.find(L'\'', at) - at);
    auto args = Com<wv2::ICoreWebView2WebMessageReceivedEventArgs>::adopt(
        new MessageArgs(r, L"{\"type\":\"save\"}", OWN_PAGE));
    // The save goes out before the mark, as from a page that still had something to send. The
    // drain must pass it to the core before it ends.
    for (auto& h : r.view->on_message) h->lpVtbl->Invoke(h.get(), r.view, args.get());
    // The page sends the mark as a JSON string, hence the double quotes around it.
    auto marker = Com<wv2::ICoreWebView2WebMessageReceivedEventArgs>::adopt(new MessageArgs(r, L"\"" + mark + L"\"", OWN_PAGE));
    for (auto& h : r.view->on_message) h->lpVtbl->Invoke(h.get(), r.view, marker.get());
  });
  ULONGLONG before = GetTickCount64();
  EXPECT_TRUE(host->drain(5000));
  // The answer comes after about 10 ms, so staying under 4000 of the 5000 ms allowed shows that
  // the mark ended the wait and not the limit.
  EXPECT_LT(GetTickCount64() - before, 4000u);
  ASSERT_EQ(events.messages.size(), 1u);  // the save; the mark itself is not a page message
  EXPECT_EQ(events.messages[0].json, R"({"type":"save"})");

  // A page that never answers: the drain gives up at its limit.
  before = GetTickCount64();
  auto late = host->drain(200);
  // The tick count advances in steps of roughly 10 to 16 ms, so the lower bound is set under the
  // 200 ms limit to keep rounding from failing the test.
  EXPECT_GE(GetTickCount64() - before, 150u);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, ErrorKind::TimedOut);
}

// The handler objects themselves: IUnknown's rules, and deletion with the last reference.
TEST(Handler, CountsReferencesAndAnswersOnlyItsInterfaces) {
  auto probe = std::make_shared<int>(0);
  // The lambda holds a copy of `probe`, which makes the handler's lifetime visible: the use count
  // is 2 while the handler exists and falls to 1 when it is deleted.
  auto handler = win_edge::ScriptAdded::make([probe](HRESULT, LPCWSTR) {
    ++*probe;
    return S_OK;
  });
  EXPECT_EQ(probe.use_count(), 2);
  auto* unknown = win_edge::as_unknown(handler.get());
  void* out = nullptr;
  EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, handler.get());
  // `make` gave one reference and the successful query added another, so releasing the query's
  // leaves 1.
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(unknown->QueryInterface(wv2::IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, &out), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  // A handler answers for its own completion interface, not for another handler's. COM also
  // requires the out pointer to be cleared on refusal, so a caller can't go on with the pointer of
  // the earlier query.
  EXPECT_EQ(unknown->QueryInterface(wv2::IID_ICoreWebView2ExecuteScriptCompletedHandler, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(unknown->AddRef(), 2u);
  EXPECT_EQ(handler->lpVtbl->Invoke(handler.get(), S_OK, L"id"), S_OK);
  EXPECT_EQ(*probe, 1);
  EXPECT_EQ(unknown->Release(), 1u);
  handler.reset();
  EXPECT_EQ(probe.use_count(), 1);  // the last reference deleted it, with what it held
  EXPECT_EQ(live_handlers.load(), 0);
}

TEST(Handler, AFunctionThatThrowsNeverUnwindsIntoTheRuntime) {
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit a handler function.
  auto handler = win_edge::PreviewCaptured::make([](HRESULT) -> HRESULT { throw std::runtime_error("boom"); });
  // The caller on the other side of a COM call can't be expected to handle C++ exceptions, so the
  // handler has to turn them into a failing HRESULT.
  EXPECT_EQ(handler->lpVtbl->Invoke(handler.get(), S_OK), E_UNEXPECTED);
}

TEST(PageAddress, OwnOriginBlobsAndBlankPagesOnly) {
  // A blob address carries the origin that made it after its "blob:" prefix, so it is judged by
  // that inner origin.
  EXPECT_TRUE(is_page_address("blob:https://app.tarvelle.invalid/5b1c"));
  EXPECT_TRUE(is_page_address("about:srcdoc"));
  // The blank page is matched as a whole: with a fragment added it is no longer accepted.
  EXPECT_FALSE(is_page_address("about:blank#x"));
  EXPECT_FALSE(is_page_address("https://app.tarvelle.invalid"));  // no path: not the origin's prefix
  EXPECT_FALSE(is_page_address(""));
}

}  // namespace
}  // namespace tarvelle::test
