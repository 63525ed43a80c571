#pragma once
// The host's own texts (tray, notices, message boxes) in Spanish and English, looked up by key.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tarvelle {

struct AppState;

enum class Text {
  DeadlineLate,
  DeadlineToday,
  DeadlineTomorrow,
  DeadlinesTitle,
  UpdateNotInstalled,         // no version known
  UpdateVersionNotInstalled,  // {version}
  UpdateFailedTitle,
  UpdateAvailable,
  UpdateCouldNot,  // {reason}
  TrayWorking,  // {run}
  TrayIdle,
  TrayOpen,
  TrayPause,
  TrayUpdateTo,  // {version}
  TrayQuit,
  StillHereTitle,
  StillHereBody,
  AwayPending,  // {duration}
  AwayTiming,   // {duration} {label}
  SaveDiskFull,
  SaveFailedTitle,
  SaveFailedBody,  // {reason}
  WebviewMissing,  // {engine}
  WebviewRuntimeMissing,  // on Windows, followed by the runtime's download page
  WebviewPackageMissing,  // on Linux
  InstanceNotAnswering,   // {folder}
  Count,                  // not a text: how many there are
};

// A value for one {name} of a text.
using TextArg = std::pair<std::string_view, std::string_view>;

// The text in Spanish when lang is "es", else in English.
std::string_view host_text(std::string_view lang, Text id);
// The same with each {name} replaced by its value; values are inserted as they are.
std::string host_text(std::string_view lang, Text id, std::initializer_list<TextArg> args);

// In the language the host speaks now (AppState::lang).
std::string_view host_text(const AppState& state, Text id);
std::string host_text(const AppState& state, Text id, std::initializer_list<TextArg> args);

}  // namespace tarvelle
