// http_get over WinHTTP (synchronous), with the system's automatic proxy.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <string>

#include "app/config.h"
#include "data/system_text.h"
#include "data/utf16.h"
#include "update/http.h"

namespace tarvelle {
namespace {

constexpr DWORD READ_CHUNK = 65536;
// WinHTTP's own defaults, set on every request so that they hold whatever the system says.
constexpr DWORD MAX_REDIRECTS = 10;

class Handle {
 public:
  explicit Handle(HINTERNET h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

std::unexpected<HttpError> failure(const char* what, DWORD code = GetLastError()) {
  return std::unexpected(HttpError{std::string(what) + ": " + system_error_text(code)});
}

DWORD milliseconds(std::chrono::seconds s) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(s).count();
  return static_cast<DWORD>(std::clamp<long long>(ms, 1, 0x7FFFFFFF));
}

// Told of every redirect WinHTTP follows: plain http stays allowed only while every hop is
// this computer. (https never turns into http: WinHTTP's policy refuses that on its own.)
struct RedirectWatch {
  bool left_this_computer = false;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || context == 0 || information == nullptr) return;
  auto* watch = reinterpret_cast<RedirectWatch*>(context);
  auto next = split_url(wide_to_utf8(static_cast<const wchar_t*>(information)));
  if (!next) {
    watch->left_this_computer = true;
    return;
  }
  if (next->secure) return;
  auto target = split_host_port(next->authority, false);
  if (!target || !is_loopback_host(target->host)) watch->left_this_computer = true;
}

HINTERNET open_session(const std::wstring& agent) {
  // The automatic proxy (Windows 8.1 and later) follows the system's settings and discovery;
  // a system without it gets its default proxy instead.
  HINTERNET session =
      WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return session;
}

}  // namespace

std::expected<std::string, HttpError> http_get(const std::string& address, const HttpOptions& options) {
  auto parts = split_url(address);
  if (!parts) return std::unexpected(HttpError{"not an http or https address"});
  auto target = split_host_port(parts->authority, parts->secure);
  if (!target) return std::unexpected(HttpError{"invalid port"});
  if (target->host.empty()) return std::unexpected(HttpError{"no host"});
  // What we fetch may be run: over plain http anyone on the way could replace it.
  if (!parts->secure && !is_loopback_host(target->host)) {
    return std::unexpected(HttpError{"plain http is only allowed to this computer"});
  }
  // A user name in the authority would be read as part of the host name: no such host.
  if (target->host.find('@') != std::string::npos) return std::unexpected(HttpError{"no such host"});
  std::string object = parts->rest;
  if (auto hash = object.find('#'); hash != std::string::npos) object.resize(hash);

  const std::wstring agent = utf8_to_wide("Tarvelle/" + std::string(AppVersion));
  Handle session(open_session(agent));
  if (!session) return failure("cannot start WinHTTP");
  Handle connection(WinHttpConnect(session.get(), utf8_to_wide(target->host).c_str(), target->port, 0));
  if (!connection) return failure("cannot reach the server");
  Handle request(WinHttpOpenRequest(connection.get(), L"GET", utf8_to_wide(object).c_str(), nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                    parts->secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return failure("cannot make the request");

  // On the request handle: time-outs set only on the session do not stop a server that
  // accepts the connection and then says nothing.
  const DWORD connect_ms = milliseconds(options.connect_timeout);
  DWORD stall_ms = milliseconds(options.stall_timeout);
  // The wait for the answer's head has a bound of its own (90 s by default, unbounded in
  // some implementations): the same as any other silence.
  if (!WinHttpSetTimeouts(request.get(), static_cast<int>(connect_ms), static_cast<int>(connect_ms),
                          static_cast<int>(stall_ms), static_cast<int>(stall_ms)) ||
      !WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &stall_ms, sizeof stall_ms)) {
    return failure("cannot set the time-outs");
  }
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  DWORD max_redirects = MAX_REDIRECTS;
  RedirectWatch watch;
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&watch);
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) ||
      !WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &max_redirects,
                        sizeof max_redirects) ||
      !WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
      WinHttpSetStatusCallback(request.get(), on_status, WINHTTP_CALLBACK_FLAG_REDIRECT, 0) ==
          WINHTTP_INVALID_STATUS_CALLBACK) {
    return failure("cannot set the redirect policy");
  }

  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return failure("cannot send the request");
  }
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return failure("no answer");
  if (watch.left_this_computer) return std::unexpected(HttpError{"redirected to plain http on another computer"});

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return failure("no status in the answer");
  }
  if (status != 200) return std::unexpected(HttpError{"status other than 200"});

  std::string body;
  // A declared length lets the body be held in one allocation, never over the limit.
  ULONGLONG declared = 0;
  size = sizeof declared;
  if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER64,
                          WINHTTP_HEADER_NAME_BY_INDEX, &declared, &size, WINHTTP_NO_HEADER_INDEX)) {
    if (declared > options.body_limit) return std::unexpected(HttpError{"body over the limit"});
    try {
      body.reserve(static_cast<size_t>(declared));
    } catch (const std::exception&) {
      return std::unexpected(HttpError{"not enough memory for the body"});
    }
  }
  try {
    for (;;) {
      const size_t at = body.size();
      body.resize(at + READ_CHUNK);
      DWORD got = 0;
      if (!WinHttpReadData(request.get(), body.data() + at, READ_CHUNK, &got)) {
        return failure("the answer broke off");
      }
      body.resize(at + got);
      if (got == 0) break;
      if (body.size() > options.body_limit) return std::unexpected(HttpError{"body over the limit"});
    }
  } catch (const std::exception&) {
    return std::unexpected(HttpError{"not enough memory for the body"});
  }
  return body;
}

}  // namespace tarvelle
