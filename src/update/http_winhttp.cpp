// http_get over WinHTTP (synchronous), with the system's automatic proxy.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <string>

#include "data/config.h"
#include "data/system_text.h"
#include "data/utf16.h"
#include "update/http.h"

namespace tarvelle {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD READ_CHUNK = 65536;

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

std::unexpected<Error> failure(const char* what, DWORD code = GetLastError()) {
  return http_failure(ErrorKind::Other, std::string(what) + ": " + system_error_text(code));
}

int milliseconds(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::clamp<long long>(ms, 1, 0x7FFFFFFF));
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

std::optional<std::wstring> location_header(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

}  // namespace

Result<std::string> http_get(const std::string& address, const HttpOptions& options) {
  auto first = check_http_address(address);
  if (!first) return std::unexpected(first.error());

  const std::wstring agent = utf8_to_wide("Tarvelle/" + std::string(AppVersion));
  Handle session(open_session(agent));
  if (!session) return failure("cannot start WinHTTP");

  const bool bounded = options.deadline != Clock::time_point::max();
  const auto past_deadline = [&] { return bounded && Clock::now() >= options.deadline; };
  const auto too_late = [] { return http_failure(ErrorKind::TimedOut, "the update took too long"); };
  PaceWindow pace(options, Clock::now());
  uint64_t received = 0;  // over every hop of the request

  // Redirects are followed here, hop by hop, by the same policy as WinHTTP's default (the
  // shared RedirectChain), so that every address of the chain is checked before it is asked.
  RedirectChain chain(address);
  HttpHop hop = std::move(*first);
  for (;;) {
    if (past_deadline()) return too_late();
    std::string object = hop.parts.rest;
    if (auto hash = object.find('#'); hash != std::string::npos) object.resize(hash);
    Handle connection(WinHttpConnect(session.get(), utf8_to_wide(hop.target.host).c_str(), hop.target.port, 0));
    if (!connection) return failure("cannot reach the server");
    Handle request(WinHttpOpenRequest(connection.get(), L"GET", utf8_to_wide(object).c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      hop.parts.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return failure("cannot make the request");

    // On the request handle: time-outs set only on the session do not stop a server that
    // accepts the connection and then says nothing. The wait for the answer's head has a bound
    // of its own (90 s by default, none in some implementations). None outlasts the deadline.
    const auto cap = [&](std::chrono::seconds limit) {
      Clock::duration d = limit;
      if (bounded) d = std::min(d, options.deadline - Clock::now());
      return milliseconds(d);
    };
    const int connect_ms = cap(options.connect_timeout);
    const int stall_ms = cap(options.stall_timeout);
    DWORD head_ms = static_cast<DWORD>(stall_ms);
    DWORD no_redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetTimeouts(request.get(), connect_ms, connect_ms, stall_ms, stall_ms) ||
        !WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_ms, sizeof head_ms) ||
        !WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &no_redirects, sizeof no_redirects)) {
      return failure("cannot set up the request");
    }

    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      if (past_deadline()) return too_late();
      return failure("cannot send the request");
    }
    if (!WinHttpReceiveResponse(request.get(), nullptr)) {
      if (past_deadline()) return too_late();
      return failure("no answer");
    }

    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return failure("no status in the answer");
    }
    if (is_redirect_status(status)) {
      const auto location = location_header(request.get());
      const std::optional<std::string> where = location ? std::optional(wide_to_utf8(*location)) : std::nullopt;
      auto next = follow_redirect(chain, where);
      if (!next) return std::unexpected(next.error());
      hop = std::move(*next);
      continue;
    }
    if (status != 200) return http_failure(ErrorKind::Refused, "status other than 200");

    std::string body;
    // A declared length lets the body be held in one allocation, never over the limit.
    ULONGLONG declared = 0;
    size = sizeof declared;
    try {
      if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER64,
                              WINHTTP_HEADER_NAME_BY_INDEX, &declared, &size, WINHTTP_NO_HEADER_INDEX)) {
        if (declared > options.body_limit) return http_failure(ErrorKind::TooLarge, "body over the limit");
        body.reserve(static_cast<size_t>(declared));
      }
      for (;;) {
        // What has arrived, waited for first: a read then returns at once, so the pace and the
        // deadline are looked at however slowly the bytes come.
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request.get(), &available)) {
          if (past_deadline()) return too_late();
          return failure("the answer broke off");
        }
        if (available == 0) break;
        const DWORD want = std::min(available, READ_CHUNK);
        const size_t at = body.size();
        body.resize(at + want);
        DWORD got = 0;
        if (!WinHttpReadData(request.get(), body.data() + at, want, &got)) {
          if (past_deadline()) return too_late();
          return failure("the answer broke off");
        }
        body.resize(at + got);
        if (got == 0) break;
        if (body.size() > options.body_limit) return http_failure(ErrorKind::TooLarge, "body over the limit");
        if (past_deadline()) return too_late();
        received += got;
        if (!pace.record(Clock::now(), received)) return http_failure(ErrorKind::TimedOut, "the download is too slow");
      }
    } catch (const std::exception&) {
      return http_failure(ErrorKind::Other, "not enough memory for the body");
    }
    return body;
  }
}

}  // namespace tarvelle
