/*
 * Gives the compiler enough of the web view's binary interface to call it, and be called by it,
 * without the SDK's header. Control starts at the loader's exported function, which reports an
 * environment to a completion handler; the environment creates a controller the same way, and the
 * controller hands out the view, which hands out its settings. Events flow back through handler
 * tables registered on the view or the controller, each passing an argument object that is read or
 * answered during the call. Later versions of an interface embed the earlier table as their first
 * member and are reached through QueryInterface with the IIDs near the end. The static assertions
 * at the bottom tie the tables to two lists of slots, so a misplaced line stops the build.
 */
#pragma once
// The system web view's COM interfaces, as far as the host calls or implements them.
//
// The slots follow the published header of the web view SDK, version 1.0.3650.58; every
// interface here keeps all of that header's vtable slots in its order, because COM finds a
// method by its position. Slots the host never calls are placeholders (Unused<N>, N being
// the slot's index) that keep the SDK's member name, so that a build with the SDK
// (WEBVIEW2_SDK_DIR, see webview2_sdk_check.cpp) compares every slot, size and IID with it.
// Interfaces never change once published, so these positions hold for every later runtime.
//
// The interfaces are plain vtable structs, as in C: the host calls
// `view->lpVtbl->Navigate(view, url)`, and its own handler objects fill such a table.
#include <windows.h>
#include <objidl.h>
#include <eventtoken.h>

#include <cstddef>

namespace tarvelle::wv2 {

// A slot the host never calls; only its size and position matter.
template <unsigned N>
struct Unused {
  // A function pointer, so the placeholder has the size and alignment of a real slot. Because it
  // is wrapped in a struct with no call operator, an attempt to call such a slot like a method
  // does not compile.
  void (*never_called)();
};

// A GUID the compiler can compare.
struct Iid {
  // On Windows unsigned long has 32 bits, so the fields take 4 + 2 + 2 + 8 = 16 bytes without
  // padding, laid out as in GUID. The conversion below depends on that.
  unsigned long data1;
  unsigned short data2;
  unsigned short data3;
  unsigned char data4[8];
  // Lets an Iid be passed wherever a REFIID is expected. It returns a view of this very object and
  // copies nothing, so the reference lives only as long as the Iid does. The cast cannot run in a
  // constant expression, which is why same_iid compares fields instead.
  operator const GUID&() const { return *reinterpret_cast<const GUID*>(this); }
};
// Guards the size half of that cast. The order of the fields is not covered, so it must be kept by
// hand.
static_assert(sizeof(Iid) == sizeof(GUID));

// Usable in a static_assert as well as at run time, since it reads the fields of both sides
// without converting either. The three integer fields are compared first, so most unequal pairs
// are settled before the loop.
constexpr bool same_iid(const Iid& a, const GUID& b) {
  if (a.data1 != b.Data1 || a.data2 != b.Data2 || a.data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.Data4[i]) return false;
  return true;
}

// ---- values

enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int {
  // The fixed underlying type makes the enum a 32-bit integer, which is what crosses the COM
  // boundary. The numbers are part of the binary contract here and in the enums below; renumbering
  // one would silently change the request.
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0,
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG = 1,
};

// The numeric order is not an order of strictness: ALLOW (1) lies between the two denying values
// (0 and 2). Compare by name, not with < or >.
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int {
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY = 0,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS = 2,
};

// The system kinds belong to keys pressed with Alt held, as with WM_SYSKEYDOWN. A handler that
// tests only for KEY_DOWN (0) therefore misses Alt combinations, which arrive as 2, and both 1 and
// 3 mean a release.
enum COREWEBVIEW2_KEY_EVENT_KIND : int {
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
};

// NEXT and PREVIOUS are for focus that enters by Tab or Shift+Tab, so that the page starts at its
// first or last focusable element. PROGRAMMATIC is for giving focus without a direction.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Filled in by the runtime through get_ProcessFailedKind. Since the underlying type is fixed, a
// number above 9 from a later runtime is still a valid value of this type, so a switch over it
// needs a default branch.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : int {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

// Alpha comes first and the bytes run A, R, G, B, which is not the layout of a COLORREF. The
// COLORREF 0x00112233 holds blue 0x11, green 0x22 and red 0x33, so its opaque form here is {255,
// 0x33, 0x22, 0x11}.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
  UINT32 RepeatCount;
  UINT32 ScanCode;
  BOOL IsExtendedKey;
  BOOL IsMenuKeyDown;
  BOOL WasKeyDown;
  BOOL IsKeyReleased;
};

// ---- interfaces

struct ICoreWebView2;
// The tables refer to one another in circles: the controller's table takes a handler whose Invoke
// takes the controller. They do so only through pointers, so these incomplete types are enough
// until the definitions follow.
struct ICoreWebView2_3;
struct ICoreWebView2Controller;
struct ICoreWebView2Controller2;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Settings3;
struct ICoreWebView2Settings4;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2EnvironmentOptions;  // never made: the host passes none

// These three fill slots 0 to 2 of every interface, which is why an interface's own first method
// has index 3. STDMETHODCALLTYPE has to stay on each pointer: on 32-bit x86 the callee pops the
// arguments, and a mismatch would corrupt the stack. The typed self makes passing a different
// interface's pointer a compile error. The last line has no semicolon, so the user of the macro
// supplies it.
#define TARVELLE_WV2_IUNKNOWN(I)                                                 \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(I * self, REFIID riid, void** out); \
  ULONG(STDMETHODCALLTYPE* AddRef)(I * self);                                   \
  ULONG(STDMETHODCALLTYPE* Release)(I * self)

// A handler has one method after IUnknown's.
#define TARVELLE_WV2_HANDLER(I, ...)                        \
  struct I##Vtbl {                                          \
    TARVELLE_WV2_IUNKNOWN(I);                               \
    HRESULT(STDMETHODCALLTYPE* Invoke)(I * self, __VA_ARGS__); \
  };                                                        \
  struct I {                                                \
    const I##Vtbl* lpVtbl;                                  \
  }

// Expands to a table of four slots and a struct whose first field points to it. A handler object
// must likewise keep lpVtbl at offset 0, because the runtime reads the table through the object's
// own address. Look at error before using result. By COM's rules result is lent for the length of
// Invoke, so keeping it needs an AddRef and, later, a Release.
TARVELLE_WV2_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT error,
                     ICoreWebView2Environment* result);
// The second step of the start-up, with the same rules for error and result. A controller that is
// not given an AddRef here may be gone once Invoke returns.
TARVELLE_WV2_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT error,
                     ICoreWebView2Controller* result);
// The id is what RemoveScriptToExecuteOnDocumentCreated asks for. The string is lent for the call,
// so it must be copied if the script is to be removed later.
TARVELLE_WV2_HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT error, LPCWSTR id);
// The result is JSON text, not the bare value: a script that evaluates to the string ok yields
// "ok" with its quotes, and one that evaluates to undefined yields null.
TARVELLE_WV2_HANDLER(ICoreWebView2ExecuteScriptCompletedHandler, HRESULT error, LPCWSTR result_json);
// Carries no image, since the bytes go to the stream given to CapturePreview. This call only tells
// that writing has ended and whether it worked.
TARVELLE_WV2_HANDLER(ICoreWebView2CapturePreviewCompletedHandler, HRESULT error);
// Event handlers, unlike completion handlers, get the sender and an argument object in place of an
// error code, and can be invoked many times for one registration.
TARVELLE_WV2_HANDLER(ICoreWebView2NavigationStartingEventHandler, ICoreWebView2* sender,
                     ICoreWebView2NavigationStartingEventArgs* args);
TARVELLE_WV2_HANDLER(ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2* sender,
                     ICoreWebView2NewWindowRequestedEventArgs* args);
TARVELLE_WV2_HANDLER(ICoreWebView2ProcessFailedEventHandler, ICoreWebView2* sender,
                     ICoreWebView2ProcessFailedEventArgs* args);
TARVELLE_WV2_HANDLER(ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2* sender,
                     ICoreWebView2WebMessageReceivedEventArgs* args);
// The sender is the controller, not the view, because accelerator keys are registered for on the
// controller. The other event handlers above receive the view.
TARVELLE_WV2_HANDLER(ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller* sender,
                     ICoreWebView2AcceleratorKeyPressedEventArgs* args);

// Three IUnknown slots and five of its own make 8. Methods that later versions add would go into a
// table of their own that embeds this one, never onto its end.
struct ICoreWebView2EnvironmentVtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2Environment);
  // Returns before the controller exists. A success code means only that the request was accepted;
  // the outcome comes through the handler, so the parent window must still be there by then.
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(ICoreWebView2Environment* self, HWND parent,
                                                           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
  Unused<4> CreateWebResourceResponse;
  Unused<5> get_BrowserVersionString;
  Unused<6> add_NewBrowserVersionAvailable;
  Unused<7> remove_NewBrowserVersionAvailable;
};
struct ICoreWebView2Environment {
  const ICoreWebView2EnvironmentVtbl* lpVtbl;
};

struct ICoreWebView2ControllerVtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2Controller);
  Unused<3> get_IsVisible;
  Unused<4> put_IsVisible;
  Unused<5> get_Bounds;
  // The RECT holds edges in the parent's client coordinates, not a size. To fill an 800 by 600
  // client area pass {0, 0, 800, 600}; placed at x = 100 with the same width, right becomes 900.
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller* self, RECT bounds);
  Unused<7> get_ZoomFactor;
  Unused<8> put_ZoomFactor;
  Unused<9> add_ZoomFactorChanged;
  Unused<10> remove_ZoomFactorChanged;
  Unused<11> SetBoundsAndZoomFactor;
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(ICoreWebView2Controller* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason);
  Unused<13> add_MoveFocusRequested;
  Unused<14> remove_MoveFocusRequested;
  Unused<15> add_GotFocus;
  Unused<16> remove_GotFocus;
  Unused<17> add_LostFocus;
  Unused<18> remove_LostFocus;
  // The token identifies the registration for the matching remove method. That slot is a
  // placeholder here, so a handler, once added, is meant to stay for the controller's lifetime and
  // must be able to answer calls until then.
  HRESULT(STDMETHODCALLTYPE* add_AcceleratorKeyPressed)(ICoreWebView2Controller* self,
                                                        ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                        EventRegistrationToken* token);
  Unused<20> remove_AcceleratorKeyPressed;
  Unused<21> get_ParentWindow;
  Unused<22> put_ParentWindow;
  // Moving the parent does not change the bounds, so put_Bounds does not cover that case. This
  // call lets the browser put its own popups at the window's new place.
  HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(ICoreWebView2Controller* self);
  // Ends the view explicitly, which is separate from reference counting: each reference held still
  // needs its Release afterwards.
  HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller* self);
  // As usual for COM out-parameters, the view comes back with a reference that the caller owns and
  // must release.
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller* self, ICoreWebView2** view);
};
struct ICoreWebView2Controller {
  const ICoreWebView2ControllerVtbl* lpVtbl;
};

// The earlier table is a member, not a base class, so the struct stays standard-layout and
// offsetof is well defined for the checks below. It occupies slots 0 to 25, and
// put_DefaultBackgroundColor lands in slot 27, at byte 216 with 8-byte pointers. Inherited methods
// are reached as lpVtbl->base.put_Bounds and still expect the earlier type for self.
struct ICoreWebView2Controller2Vtbl {
  ICoreWebView2ControllerVtbl base;
  Unused<26> get_DefaultBackgroundColor;
  HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(ICoreWebView2Controller2* self, COREWEBVIEW2_COLOR color);
};
struct ICoreWebView2Controller2 {
  const ICoreWebView2Controller2Vtbl* lpVtbl;
};

// The order of the lines is the interface: adding, dropping or swapping one moves every later
// method, and a call would then run a different function with the wrong arguments. To start using
// a placeholder, replace it in place with the typed pointer and add it to the list of called
// slots.
struct ICoreWebView2Vtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2);
  // Hands out the oldest version of the settings, with a reference the caller must release. The
  // newer properties need a QueryInterface from this pointer to Settings3 or Settings4.
  HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2* self, ICoreWebView2Settings** settings);
  Unused<4> get_Source;
  HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2* self, LPCWSTR uri);
  Unused<6> NavigateToString;
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token);
  Unused<8> remove_NavigationStarting;
  Unused<9> add_ContentLoading;
  Unused<10> remove_ContentLoading;
  Unused<11> add_SourceChanged;
  Unused<12> remove_SourceChanged;
  Unused<13> add_HistoryChanged;
  Unused<14> remove_HistoryChanged;
  Unused<15> add_NavigationCompleted;
  Unused<16> remove_NavigationCompleted;
  Unused<17> add_FrameNavigationStarting;
  Unused<18> remove_FrameNavigationStarting;
  Unused<19> add_FrameNavigationCompleted;
  Unused<20> remove_FrameNavigationCompleted;
  Unused<21> add_ScriptDialogOpening;
  Unused<22> remove_ScriptDialogOpening;
  Unused<23> add_PermissionRequested;
  Unused<24> remove_PermissionRequested;
  HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(ICoreWebView2* self, ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token);
  Unused<26> remove_ProcessFailed;
  // Affects documents created after it takes effect, not the page already loaded, and runs before
  // that page's own scripts. To be sure of covering the first page, wait for the handler before
  // calling Navigate.
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(
      ICoreWebView2* self, LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
  HRESULT(STDMETHODCALLTYPE* RemoveScriptToExecuteOnDocumentCreated)(ICoreWebView2* self, LPCWSTR id);
  // Runs once in the current document, unlike the registered script above, and does not survive a
  // navigation or a reload.
  HRESULT(STDMETHODCALLTYPE* ExecuteScript)(ICoreWebView2* self, LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler);
  // Works asynchronously, so the stream must not be read, or reused for something else, before the
  // handler is invoked.
  HRESULT(STDMETHODCALLTYPE* CapturePreview)(ICoreWebView2* self, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format,
                                             IStream* stream, ICoreWebView2CapturePreviewCompletedHandler* handler);
  HRESULT(STDMETHODCALLTYPE* Reload)(ICoreWebView2* self);
  // The argument must be valid JSON text. A plain string needs its own quotes, so the word ready
  // is sent as "ready" with the quote characters inside the wide string.
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(ICoreWebView2* self, LPCWSTR json);
  Unused<33> PostWebMessageAsString;
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(ICoreWebView2* self, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token);
  Unused<35> remove_WebMessageReceived;
  Unused<36> CallDevToolsProtocolMethod;
  Unused<37> get_BrowserProcessId;
  Unused<38> get_CanGoBack;
  Unused<39> get_CanGoForward;
  Unused<40> GoBack;
  Unused<41> GoForward;
  Unused<42> GetDevToolsProtocolEventReceiver;
  Unused<43> Stop;
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(ICoreWebView2* self, ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token);
  Unused<45> remove_NewWindowRequested;
  Unused<46> add_DocumentTitleChanged;
  Unused<47> remove_DocumentTitleChanged;
  Unused<48> get_DocumentTitle;
  Unused<49> AddHostObjectToScript;
  Unused<50> RemoveHostObjectFromScript;
  Unused<51> OpenDevToolsWindow;
  Unused<52> add_ContainsFullScreenElementChanged;
  Unused<53> remove_ContainsFullScreenElementChanged;
  Unused<54> get_ContainsFullScreenElement;
  Unused<55> add_WebResourceRequested;
  Unused<56> remove_WebResourceRequested;
  Unused<57> AddWebResourceRequestedFilter;
  Unused<58> RemoveWebResourceRequestedFilter;
  Unused<59> add_WindowCloseRequested;
  Unused<60> remove_WindowCloseRequested;
};
struct ICoreWebView2 {
  const ICoreWebView2Vtbl* lpVtbl;
};

// Only the table is declared, with no object struct, since it serves just as the first part of the
// next version. It adds slots 61 to 67, which makes 68.
struct ICoreWebView2_2Vtbl {
  ICoreWebView2Vtbl base;
  Unused<61> add_WebResourceResponseReceived;
  Unused<62> remove_WebResourceResponseReceived;
  Unused<63> NavigateWithWebResourceRequest;
  Unused<64> add_DOMContentLoaded;
  Unused<65> remove_DOMContentLoaded;
  Unused<66> get_CookieManager;
  Unused<67> get_Environment;
};

// Two levels are nested, so a method of the first version is found at lpVtbl->base.base. The count
// is 61 + 7 + 5 = 73 slots.
struct ICoreWebView2_3Vtbl {
  ICoreWebView2_2Vtbl base;
  Unused<68> TrySuspend;
  Unused<69> Resume;
  Unused<70> get_IsSuspended;
  // Needs the version 3 pointer, so the result of QueryInterface must be checked before this
  // feature is relied on. The host is a bare name without a scheme, and pages under it are served
  // from the folder, subject to the access kind.
  HRESULT(STDMETHODCALLTYPE* SetVirtualHostNameToFolderMapping)(ICoreWebView2_3* self, LPCWSTR host, LPCWSTR folder,
                                                                COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access);
  Unused<72> ClearVirtualHostNameToFolderMapping;
};
struct ICoreWebView2_3 {
  const ICoreWebView2_3Vtbl* lpVtbl;
};

// A BOOL property whose getter (slot N) the host never calls; its setter is slot N + 1.
#define TARVELLE_WV2_BOOL_PROPERTY(I, N, name) \
  Unused<N> get_##name;                        \
  HRESULT(STDMETHODCALLTYPE* put_##name)(I * self, BOOL value)

// Properties go in getter and setter pairs from slot 3 on, so in this table a getter has an odd
// index and its setter the even one after it.
struct ICoreWebView2SettingsVtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2Settings);
  Unused<3> get_IsScriptEnabled;
  Unused<4> put_IsScriptEnabled;
  // Takes two slots: the placeholder getter at 5 and put_IsWebMessageEnabled at 6, so the next
  // line starts at 7. The number only labels the getter; the setter's real position follows from
  // the lines above and is checked through the slot list.
  TARVELLE_WV2_BOOL_PROPERTY(ICoreWebView2Settings, 5, IsWebMessageEnabled);
  Unused<7> get_AreDefaultScriptDialogsEnabled;
  Unused<8> put_AreDefaultScriptDialogsEnabled;
  TARVELLE_WV2_BOOL_PROPERTY(ICoreWebView2Settings, 9, IsStatusBarEnabled);
  TARVELLE_WV2_BOOL_PROPERTY(ICoreWebView2Settings, 11, AreDevToolsEnabled);
  TARVELLE_WV2_BOOL_PROPERTY(ICoreWebView2Settings, 13, AreDefaultContextMenusEnabled);
  Unused<15> get_AreHostObjectsAllowed;
  Unused<16> put_AreHostObjectsAllowed;
  TARVELLE_WV2_BOOL_PROPERTY(ICoreWebView2Settings, 17, IsZoomControlEnabled);
  Unused<19> get_IsBuiltInErrorPageEnabled;
  Unused<20> put_IsBuiltInErrorPageEnabled;
};
struct ICoreWebView2Settings {
  const ICoreWebView2SettingsVtbl* lpVtbl;
};

// A link in the chain like ICoreWebView2_2Vtbl: it holds slots 21 and 22 so that the properties of
// the next version start at 23.
struct ICoreWebView2Settings2Vtbl {
  ICoreWebView2SettingsVtbl base;
  Unused<21> get_UserAgent;
  Unused<22> put_UserAgent;
};

struct ICoreWebView2Settings3Vtbl {
  ICoreWebView2Settings2Vtbl base;
  TARVELLE_WV2_BOOL_PROPERTY(ICoreWebView2Settings3, 23, AreBrowserAcceleratorKeysEnabled);
};
struct ICoreWebView2Settings3 {
  const ICoreWebView2Settings3Vtbl* lpVtbl;
};

// Adds four slots to the 25 before them, which makes 29. Both setters take a Settings4 pointer as
// self, so a Settings3 pointer does not do.
struct ICoreWebView2Settings4Vtbl {
  ICoreWebView2Settings3Vtbl base;
  TARVELLE_WV2_BOOL_PROPERTY(ICoreWebView2Settings4, 25, IsPasswordAutosaveEnabled);
  TARVELLE_WV2_BOOL_PROPERTY(ICoreWebView2Settings4, 27, IsGeneralAutofillEnabled);
};
struct ICoreWebView2Settings4 {
  const ICoreWebView2Settings4Vtbl* lpVtbl;
};

struct ICoreWebView2AcceleratorKeyPressedEventArgsVtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2AcceleratorKeyPressedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_KeyEventKind)(ICoreWebView2AcceleratorKeyPressedEventArgs* self,
                                               COREWEBVIEW2_KEY_EVENT_KIND* kind);
  // Yields a virtual-key code such as VK_F5, not a character, and says nothing of Ctrl or Shift.
  // Their state has to be asked for separately, for example with GetKeyState.
  HRESULT(STDMETHODCALLTYPE* get_VirtualKey)(ICoreWebView2AcceleratorKeyPressedEventArgs* self, UINT* key);
  Unused<5> get_KeyEventLParam;
  Unused<6> get_PhysicalKeyStatus;
  Unused<7> get_Handled;
  // TRUE tells the browser that the key has been dealt with, so it does not act on it as well. It
  // has to be set before Invoke returns.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2AcceleratorKeyPressedEventArgs* self, BOOL handled);
};
struct ICoreWebView2AcceleratorKeyPressedEventArgs {
  const ICoreWebView2AcceleratorKeyPressedEventArgsVtbl* lpVtbl;
};

struct ICoreWebView2NavigationStartingEventArgsVtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2NavigationStartingEventArgs);
  // The string is allocated for the caller, who must free it with CoTaskMemFree on every path,
  // including the one that cancels.
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri);
  Unused<4> get_IsUserInitiated;
  Unused<5> get_IsRedirected;
  Unused<6> get_RequestHeaders;
  Unused<7> get_Cancel;
  // Counts only while the handler is running; once Invoke has returned, the navigation goes on as
  // decided.
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel);
  Unused<9> get_NavigationId;
};
struct ICoreWebView2NavigationStartingEventArgs {
  const ICoreWebView2NavigationStartingEventArgsVtbl* lpVtbl;
};

struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2NewWindowRequestedEventArgs);
  Unused<3> get_Uri;
  Unused<4> put_NewWindow;
  Unused<5> get_NewWindow;
  // TRUE without a window supplied through put_NewWindow means that no window opens. Left at
  // FALSE, the browser opens a popup window of its own.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled);
  Unused<7> get_Handled;
  Unused<8> get_IsUserInitiated;
  Unused<9> GetDeferral;
  Unused<10> get_WindowFeatures;
};
struct ICoreWebView2NewWindowRequestedEventArgs {
  const ICoreWebView2NewWindowRequestedEventArgsVtbl* lpVtbl;
};

struct ICoreWebView2ProcessFailedEventArgsVtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2ProcessFailedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(ICoreWebView2ProcessFailedEventArgs* self,
                                                    COREWEBVIEW2_PROCESS_FAILED_KIND* kind);
};
struct ICoreWebView2ProcessFailedEventArgs {
  const ICoreWebView2ProcessFailedEventArgsVtbl* lpVtbl;
};

struct ICoreWebView2WebMessageReceivedEventArgsVtbl {
  TARVELLE_WV2_IUNKNOWN(ICoreWebView2WebMessageReceivedEventArgs);
  // The URI of the document that posted the message, which lets a receiver tell its own pages from
  // others. This string and the JSON one are both freed by the caller with CoTaskMemFree.
  HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* source);
  // Gives every message as JSON text, so a page that posts the string hi is seen as "hi" with
  // quotes, and an object as its serialized form.
  HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* json);
  Unused<5> TryGetWebMessageAsString;
};
struct ICoreWebView2WebMessageReceivedEventArgs {
  const ICoreWebView2WebMessageReceivedEventArgsVtbl* lpVtbl;
};

// The loader's entry point, found by name at run time.
using CreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// A narrow string because GetProcAddress takes one, and matched exactly, case included. A
// misspelling shows up only at run time as a null pointer, which must be tested before it is cast
// to the type above and called.
inline constexpr const char* CREATE_ENVIRONMENT_EXPORT = "CreateCoreWebView2EnvironmentWithOptions";

// ---- IIDs

inline constexpr Iid IID_ICoreWebView2{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// Each version has an IID of its own, which is how QueryInterface tells whether the installed
// runtime offers it. An older runtime answers E_NOINTERFACE, so a caller needs a path without the
// newer interface.
inline constexpr Iid IID_ICoreWebView2_2{0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
inline constexpr Iid IID_ICoreWebView2_3{0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
inline constexpr Iid IID_ICoreWebView2Controller{0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr Iid IID_ICoreWebView2Controller2{0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr Iid IID_ICoreWebView2Environment{0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr Iid IID_ICoreWebView2Settings{0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr Iid IID_ICoreWebView2Settings2{0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
inline constexpr Iid IID_ICoreWebView2Settings3{0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
inline constexpr Iid IID_ICoreWebView2Settings4{0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
inline constexpr Iid IID_ICoreWebView2AcceleratorKeyPressedEventArgs{
    0x9f760f8a, 0xfb79, 0x42be, {0x99, 0x90, 0x7b, 0x56, 0x90, 0x0f, 0xa9, 0xc7}};
inline constexpr Iid IID_ICoreWebView2NavigationStartingEventArgs{
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr Iid IID_ICoreWebView2NewWindowRequestedEventArgs{
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr Iid IID_ICoreWebView2ProcessFailedEventArgs{
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
inline constexpr Iid IID_ICoreWebView2WebMessageReceivedEventArgs{
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
// The handler IIDs work the other way round: the runtime may ask a handler object for them. Its
// QueryInterface should accept its own IID and IUnknown's, adding a reference for each success,
// and refuse the rest with a null pointer and E_NOINTERFACE.
inline constexpr Iid IID_ICoreWebView2AcceleratorKeyPressedEventHandler{
    0xb29c7e28, 0xfa79, 0x41a8, {0x8e, 0x44, 0x65, 0x81, 0x1c, 0x76, 0xdc, 0xb2}};
inline constexpr Iid IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler{
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr Iid IID_ICoreWebView2CapturePreviewCompletedHandler{
    0x697e05e9, 0x3d8f, 0x45fa, {0x96, 0xf4, 0x8f, 0xfe, 0x1e, 0xde, 0xda, 0xf5}};
inline constexpr Iid IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr Iid IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr Iid IID_ICoreWebView2ExecuteScriptCompletedHandler{
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
inline constexpr Iid IID_ICoreWebView2NavigationStartingEventHandler{
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr Iid IID_ICoreWebView2NewWindowRequestedEventHandler{
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr Iid IID_ICoreWebView2ProcessFailedEventHandler{
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr Iid IID_ICoreWebView2WebMessageReceivedEventHandler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};

// ---- the slots, checked here against their declared index and, with the SDK, against it

// Every interface with the number of its slots.
#define TARVELLE_WV2_INTERFACES(X)                                     \
  X(ICoreWebView2, 61)                                                 \
  X(ICoreWebView2_2, 68)                                               \
  X(ICoreWebView2_3, 73)                                               \
  X(ICoreWebView2Controller, 26)                                       \
  X(ICoreWebView2Controller2, 28)                                      \
  X(ICoreWebView2Environment, 8)                                       \
  X(ICoreWebView2Settings, 21)                                         \
  X(ICoreWebView2Settings2, 23)                                        \
  X(ICoreWebView2Settings3, 25)                                        \
  X(ICoreWebView2Settings4, 29)                                        \
  X(ICoreWebView2AcceleratorKeyPressedEventArgs, 9)                    \
  X(ICoreWebView2NavigationStartingEventArgs, 10)                      \
  X(ICoreWebView2NewWindowRequestedEventArgs, 11)                      \
  X(ICoreWebView2ProcessFailedEventArgs, 4)                            \
  X(ICoreWebView2WebMessageReceivedEventArgs, 6)                       \
  X(ICoreWebView2AcceleratorKeyPressedEventHandler, 4)                 \
  X(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 4) \
  X(ICoreWebView2CapturePreviewCompletedHandler, 4)                    \
  X(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 4)      \
  X(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 4)     \
  X(ICoreWebView2ExecuteScriptCompletedHandler, 4)                     \
  X(ICoreWebView2NavigationStartingEventHandler, 4)                    \
  X(ICoreWebView2NewWindowRequestedEventHandler, 4)                    \
  X(ICoreWebView2ProcessFailedEventHandler, 4)                         \
  X(ICoreWebView2WebMessageReceivedEventHandler, 4)

// The slots the host calls or implements: (interface, index, member).
#define TARVELLE_WV2_CALLED_SLOTS(X)                                              \
  X(ICoreWebView2, 3, get_Settings)                                               \
  X(ICoreWebView2, 5, Navigate)                                                   \
  X(ICoreWebView2, 7, add_NavigationStarting)                                     \
  X(ICoreWebView2, 25, add_ProcessFailed)                                         \
  X(ICoreWebView2, 27, AddScriptToExecuteOnDocumentCreated)                       \
  X(ICoreWebView2, 28, RemoveScriptToExecuteOnDocumentCreated)                    \
  X(ICoreWebView2, 29, ExecuteScript)                                             \
  X(ICoreWebView2, 30, CapturePreview)                                            \
  X(ICoreWebView2, 31, Reload)                                                    \
  X(ICoreWebView2, 32, PostWebMessageAsJson)                                      \
  X(ICoreWebView2, 34, add_WebMessageReceived)                                    \
  X(ICoreWebView2, 44, add_NewWindowRequested)                                    \
  X(ICoreWebView2_3, 71, SetVirtualHostNameToFolderMapping)                       \
  X(ICoreWebView2Controller, 6, put_Bounds)                                       \
  X(ICoreWebView2Controller, 12, MoveFocus)                                       \
  X(ICoreWebView2Controller, 19, add_AcceleratorKeyPressed)                       \
  X(ICoreWebView2Controller, 23, NotifyParentWindowPositionChanged)               \
  X(ICoreWebView2Controller, 24, Close)                                           \
  X(ICoreWebView2Controller, 25, get_CoreWebView2)                                \
  X(ICoreWebView2Controller2, 27, put_DefaultBackgroundColor)                     \
  X(ICoreWebView2Environment, 3, CreateCoreWebView2Controller)                    \
  X(ICoreWebView2Settings, 6, put_IsWebMessageEnabled)                            \
  X(ICoreWebView2Settings, 10, put_IsStatusBarEnabled)                            \
  X(ICoreWebView2Settings, 12, put_AreDevToolsEnabled)                            \
  X(ICoreWebView2Settings, 14, put_AreDefaultContextMenusEnabled)                 \
  X(ICoreWebView2Settings, 18, put_IsZoomControlEnabled)                          \
  X(ICoreWebView2Settings3, 24, put_AreBrowserAcceleratorKeysEnabled)             \
  X(ICoreWebView2Settings4, 26, put_IsPasswordAutosaveEnabled)                    \
  X(ICoreWebView2Settings4, 28, put_IsGeneralAutofillEnabled)                     \
  X(ICoreWebView2AcceleratorKeyPressedEventArgs, 3, get_KeyEventKind)             \
  X(ICoreWebView2AcceleratorKeyPressedEventArgs, 4, get_VirtualKey)               \
  X(ICoreWebView2AcceleratorKeyPressedEventArgs, 8, put_Handled)                  \
  X(ICoreWebView2NavigationStartingEventArgs, 3, get_Uri)                         \
  X(ICoreWebView2NavigationStartingEventArgs, 8, put_Cancel)                      \
  X(ICoreWebView2NewWindowRequestedEventArgs, 6, put_Handled)                     \
  X(ICoreWebView2ProcessFailedEventArgs, 3, get_ProcessFailedKind)                \
  X(ICoreWebView2WebMessageReceivedEventArgs, 3, get_Source)                      \
  X(ICoreWebView2WebMessageReceivedEventArgs, 4, get_WebMessageAsJson)            \
  X(ICoreWebView2AcceleratorKeyPressedEventHandler, 3, Invoke)                    \
  X(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 3, Invoke)  \
  X(ICoreWebView2CapturePreviewCompletedHandler, 3, Invoke)                       \
  X(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 3, Invoke)         \
  X(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 3, Invoke)        \
  X(ICoreWebView2ExecuteScriptCompletedHandler, 3, Invoke)                        \
  X(ICoreWebView2NavigationStartingEventHandler, 3, Invoke)                       \
  X(ICoreWebView2NewWindowRequestedEventHandler, 3, Invoke)                       \
  X(ICoreWebView2ProcessFailedEventHandler, 3, Invoke)                            \
  X(ICoreWebView2WebMessageReceivedEventHandler, 3, Invoke)

// Catches a missing or surplus line. The controller's 26 slots must measure 208 bytes with 8-byte
// pointers and 104 with 4-byte ones, so the check holds for both kinds of build.
#define TARVELLE_WV2_SIZE_IS(I, SLOTS) \
  static_assert(sizeof(I##Vtbl) == (SLOTS) * sizeof(void*), #I " has the wrong number of slots");
// Catches what the size cannot, such as two swapped lines that leave the total unchanged. Navigate
// in slot 5, for example, must lie at byte 40 in a 64-bit build. Parameter types are not compared,
// so a signature still has to be right by itself.
#define TARVELLE_WV2_SLOT_IS(I, N, M) \
  static_assert(offsetof(I##Vtbl, M) == (N) * sizeof(void*), #I "::" #M " is not in its slot");
// Each list applies the macro it is given to all of its entries, and the semicolons come from the
// assertions themselves. Only the two checking macros are undefined afterwards; the lists stay
// available for an including file to expand with its own checks.
TARVELLE_WV2_INTERFACES(TARVELLE_WV2_SIZE_IS)
TARVELLE_WV2_CALLED_SLOTS(TARVELLE_WV2_SLOT_IS)
#undef TARVELLE_WV2_SIZE_IS
#undef TARVELLE_WV2_SLOT_IS

}  // namespace tarvelle::wv2
