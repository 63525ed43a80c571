#pragma once
// Owning references to COM objects, and the small COM objects of ours that the web view calls
// back: one Invoke each, reference counted, deleted with their last reference.
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "app/win/webview2_abi.h"

namespace tarvelle::win_edge {

// Every interface of webview2_abi.h starts with IUnknown's three slots.
template <class T>
::IUnknown* as_unknown(T* p) {
  return reinterpret_cast<::IUnknown*>(p);
}

// One reference to a COM object: released when this goes away or is reset.
template <class T>
class Com {
 public:
  Com() = default;
  // Takes over a reference the caller already holds (a fresh object, an out parameter).
  static Com adopt(T* p) {
    Com c;
    c.p_ = p;
    return c;
  }
  // Adds a reference of its own (an object handed in for the length of a call).
  static Com retain(T* p) {
    if (p) as_unknown(p)->AddRef();
    return adopt(p);
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  Com(Com&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Com& operator=(Com&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~Com() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: drops what it held first.
  T** put() {
    reset();
    return &p_;
  }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) as_unknown(p)->Release();
  }

  // Another interface of the same object, or empty when the object does not offer it.
  template <class U>
  Com<U> query(const GUID& iid) const {
    Com<U> other;
    if (p_ && FAILED(as_unknown(p_)->QueryInterface(iid, reinterpret_cast<void**>(other.put())))) other.reset();
    return other;
  }

 private:
  T* p_ = nullptr;
};

// Whether two interface pointers belong to one object. COM promises one address per object only
// for IUnknown, so a runtime may hand out another pointer of the same view: compare those.
template <class A, class B>
bool same_object(A* a, B* b) {
  if (!a || !b) return false;
  if (static_cast<const void*>(a) == static_cast<const void*>(b)) return true;
  Com<::IUnknown> ua, ub;
  if (FAILED(as_unknown(a)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ua.put())))) return false;
  if (FAILED(as_unknown(b)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ub.put())))) return false;
  return ua && ua.get() == ub.get();
}

// How many handler objects exist: each goes away with its last reference.
inline std::atomic<int> live_handlers{0};

// A handler object for interface I (whose vtable is QueryInterface, AddRef, Release, Invoke)
// that calls a function. It starts with one reference, the creator's.
template <class I, const wv2::Iid& INTERFACE_ID, class... Args>
class Handler final : public I {
 public:
  using Function = std::move_only_function<HRESULT(Args...)>;

  static Com<I> make(Function fn) { return Com<I>::adopt(new Handler(std::move(fn))); }

 private:
  using Vtbl = std::remove_cvref_t<decltype(*std::declval<I>().lpVtbl)>;

  explicit Handler(Function fn) : I{&VTABLE}, fn_(std::move(fn)) { ++live_handlers; }
  ~Handler() { --live_handlers; }

  static HRESULT STDMETHODCALLTYPE query(I* self, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, INTERFACE_ID)) {
      *out = self;
      add_ref(self);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(I* self) { return ++static_cast<Handler*>(self)->refs_; }
  static ULONG STDMETHODCALLTYPE release(I* self) {
    auto* handler = static_cast<Handler*>(self);
    ULONG left = --handler->refs_;
    if (left == 0) delete handler;
    return left;
  }
  // Nothing may unwind into the runtime that called us.
  static HRESULT STDMETHODCALLTYPE invoke(I* self, Args... args) {
    try {
      return static_cast<Handler*>(self)->fn_(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

  static constexpr Vtbl VTABLE{query, add_ref, release, invoke};

  std::atomic<ULONG> refs_{1};
  Function fn_;
};

// The handlers the host uses.
using EnvironmentCompleted = Handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     wv2::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                     wv2::ICoreWebView2Environment*>;
using ControllerCompleted = Handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    wv2::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                    wv2::ICoreWebView2Controller*>;
using ScriptAdded = Handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            wv2::IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ScriptExecuted = Handler<wv2::ICoreWebView2ExecuteScriptCompletedHandler,
                               wv2::IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using PreviewCaptured = Handler<wv2::ICoreWebView2CapturePreviewCompletedHandler,
                                wv2::IID_ICoreWebView2CapturePreviewCompletedHandler, HRESULT>;
using NavigationStarting = Handler<wv2::ICoreWebView2NavigationStartingEventHandler,
                                   wv2::IID_ICoreWebView2NavigationStartingEventHandler, wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested = Handler<wv2::ICoreWebView2NewWindowRequestedEventHandler,
                                   wv2::IID_ICoreWebView2NewWindowRequestedEventHandler, wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2NewWindowRequestedEventArgs*>;
using ProcessFailed = Handler<wv2::ICoreWebView2ProcessFailedEventHandler, wv2::IID_ICoreWebView2ProcessFailedEventHandler,
                              wv2::ICoreWebView2*, wv2::ICoreWebView2ProcessFailedEventArgs*>;
using WebMessageReceived = Handler<wv2::ICoreWebView2WebMessageReceivedEventHandler,
                                   wv2::IID_ICoreWebView2WebMessageReceivedEventHandler, wv2::ICoreWebView2*,
                                   wv2::ICoreWebView2WebMessageReceivedEventArgs*>;
using AcceleratorKeyPressed = Handler<wv2::ICoreWebView2AcceleratorKeyPressedEventHandler,
                                      wv2::IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
                                      wv2::ICoreWebView2Controller*, wv2::ICoreWebView2AcceleratorKeyPressedEventArgs*>;

// Text the runtime allocated (CoTaskMemAlloc), freed when this goes away.
class CoTaskText {
 public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  ~CoTaskText() { CoTaskMemFree(text_); }
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  const wchar_t* get() const { return text_ ? text_ : L""; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace tarvelle::win_edge
