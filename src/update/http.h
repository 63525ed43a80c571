#pragma once
// A plain HTTP GET for the update check and download.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "update/update.h"

namespace tarvelle {

struct HttpOptions {
  uint64_t body_limit = HTTP_BODY_LIMIT;
  std::chrono::seconds connect_timeout{60};  // resolve and connect
  std::chrono::seconds stall_timeout{30};    // send and receive without progress
  std::string ca_file;  // certificate authorities for https in a PEM file; empty: the system's
};

struct HttpError {
  std::string message;
};

// The whole body of a 200 response, or failure.
std::expected<std::string, HttpError> http_get(const std::string& url, const HttpOptions& options = {});

}  // namespace tarvelle
