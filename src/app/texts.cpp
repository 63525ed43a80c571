// Every text the host shows by itself, in one table; the page keeps its own in ui/js/i18n.js.
#include "app/texts.h"

#include <algorithm>
#include <array>

#include "app/app_state.h"

namespace tarvelle {
namespace {

// The views refer to string literals, so a text that was looked up stays valid for the whole run.
struct Entry {
  // Read only by the compile-time order check; the lookup itself goes by position.
  Text id;
  std::string_view es;
  std::string_view en;
};

// A new text needs its entry at the same position as its key in the enumeration. The array takes
// its size from the entries. A {name} has to be spelled alike in both languages, because callers
// pass one set of arguments for either.
constexpr std::array TEXTS{
    Entry{Text::DeadlineLate, "atrasada", "late"},
    Entry{Text::DeadlineToday, "se entrega hoy", "due today"},
    Entry{Text::DeadlineTomorrow, "se entrega mañana", "due tomorrow"},
    Entry{Text::DeadlinesTitle, "Entregas cerca", "Deliveries coming up"},
    Entry{Text::UpdateNotInstalled, "Sigue la versión instalada. Inténtalo más tarde.",
          "The installed version stays. Try again later."},
    Entry{Text::UpdateVersionNotInstalled,
          "No se instaló la versión {version}. Sigue la versión instalada. Inténtalo más tarde.",
          "Version {version} was not installed. The installed version stays. Try again later."},
    Entry{Text::UpdateFailedTitle, "No se pudo actualizar Tarvelle", "Tarvelle could not be updated"},
    Entry{Text::UpdateAvailable, "Hay una versión nueva. Clic derecho en el icono para actualizar.",
          "A new version is out. Right-click the icon to update."},
    Entry{Text::UpdateCouldNot, "No se pudo actualizar ({reason}). Inténtalo más tarde.",
          "Could not update ({reason}). Try again later."},
    Entry{Text::TrayWorking, "Trabajando: {run}", "Working: {run}"},
    Entry{Text::TrayIdle, "Ningún timer en marcha", "No timer running"},
    Entry{Text::TrayOpen, "Abrir", "Open"},
    Entry{Text::TrayPause, "Pausar timer", "Pause timer"},
    Entry{Text::TrayUpdateTo, "Actualizar a {version}", "Update to {version}"},
    Entry{Text::TrayQuit, "Salir", "Quit"},
    Entry{Text::StillHereTitle, "Tarvelle sigue aquí", "Tarvelle is still here"},
    Entry{Text::StillHereBody, "Está en la bandeja y el timer sigue contando. Clic derecho en el icono para salir.",
          "It lives in the tray and the timer keeps counting. Right-click the icon to quit."},
    Entry{Text::AwayPending, "Ausente {duration} — abre para conservar o descartar",
          "Away {duration} — open to keep or discard"},
    Entry{Text::AwayTiming, "Ausente {duration} mientras cronometrabas {label} — abre para conservar o descartar",
          "Away {duration} while timing {label} — open to keep or discard"},
    Entry{Text::SaveDiskFull, "el disco está lleno", "the disk is full"},
    Entry{Text::SaveFailedTitle, "Tarvelle: no se guardó", "Tarvelle: not saved"},
    Entry{Text::SaveFailedBody, "No se pudo guardar: {reason}. Libera espacio o revisa la carpeta de datos.",
          "Could not save: {reason}. Free some space or check the data folder."},
    Entry{Text::WebviewMissing, "No se pudo abrir la interfaz. ¿Está instalado {engine}?",
          "Could not open the interface. Is {engine} installed?"},
    Entry{Text::WebviewRuntimeMissing,
          "La interfaz necesita Microsoft Edge WebView2 Runtime, que falta en este equipo. Se descarga gratis aquí:",
          "The interface needs the Microsoft Edge WebView2 Runtime, which this computer lacks. It is free to download "
          "here:"},
    Entry{Text::WebviewPackageMissing, "La interfaz necesita WebKitGTK (el paquete libwebkit2gtk-4.1-0).",
          "The interface needs WebKitGTK (the package libwebkit2gtk-4.1-0)."},
    Entry{Text::InstanceNotAnswering,
          "Tarvelle ya está en marcha con la carpeta de datos {folder}, pero no responde. Cierra ese Tarvelle (o "
          "termínalo) y vuelve a abrirlo.",
          "Tarvelle is already running with the data folder {folder}, but it does not answer. Close that Tarvelle "
          "(or end it) and start it again."},
};

// The table is indexed by key: every key once, in the order of the enumeration.
constexpr bool in_key_order() {
  // Each id has to equal its index, which rules out swapped and repeated keys alike: with the
  // first two entries swapped, index 0 holds the key of value 1 and the check fails.
  for (size_t i = 0; i < TEXTS.size(); ++i)
    if (static_cast<size_t>(TEXTS[i].id) != i) return false;
  // The loop alone would accept a table that lacks its last entries; comparing with Count catches
  // that.
  return static_cast<size_t>(Text::Count) == TEXTS.size();
}
// A mismatch stops the build, which is why the lookup can index the table without searching.
static_assert(in_key_order(), "each Text has one entry, in the order of the enumeration");

}  // namespace

// The id must be a real text: Text::Count lies one past the end of the table, and the index is not
// checked.
std::string_view host_text(std::string_view lang, Text id) {
  const Entry& entry = TEXTS[static_cast<size_t>(id)];
  // Only the exact "es" selects Spanish; "es-ES", "ES" or an empty language gives English.
  return lang == "es" ? entry.es : entry.en;
}

// Goes through the pattern once, from left to right, and never scans an inserted value again, so
// braces inside a value stay as they are. For "Update to {version}" with version 2.0, open is 10
// and close is 18; "Update to " is copied, then "2.0", and i becomes 19, the end of the pattern.
std::string host_text(std::string_view lang, Text id, std::initializer_list<TextArg> args) {
  const std::string_view pattern = host_text(lang, id);
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    const size_t open = pattern.find('{', i);
    // With no opening brace left, close takes npos too, so the one test below ends the loop for a
    // missing brace of either kind.
    const size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(i, open - i));
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    const TextArg* arg = nullptr;
    // The search does not stop at a match, so the last of several arguments with the same name
    // wins.
    for (const TextArg& a : args)
      if (a.first == name) arg = &a;
    // A name with no value stays as written, so a missing argument shows instead of vanishing.
    out.append(arg ? arg->second : pattern.substr(open, close - open + 1));
    i = close + 1;
  }
  // Adds what follows the last placeholder: the whole pattern when it has none, and an unclosed
  // brace as written.
  out.append(pattern.substr(std::min(i, pattern.size())));
  return out;
}

// Reads the language at each call, so a change of state.lang shows at the next lookup; texts
// already handed to the desktop stay as they were.
std::string_view host_text(const AppState& state, Text id) { return host_text(state.lang, id); }

std::string host_text(const AppState& state, Text id, std::initializer_list<TextArg> args) {
  return host_text(state.lang, id, args);
}

}  // namespace tarvelle
