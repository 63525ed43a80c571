// A stand-in page for the installation tests. It writes into app.json what it sees of the host,
// speaks English like a page on an English system, takes an update as soon as one is offered,
// and sends a theme when app.json's "probe" member asks for one.
const app = window.__APP__ || {};
const seen = { ...app, lang: "en", version: window.__HOST__.version, offered: window.__HOST__.update };
const post = (message) => window.chrome.webview.postMessage(message);
const report = () => post({ type: "saveApp", json: JSON.stringify(seen) });
window.chrome.webview.addEventListener("message", (e) => {
  if (e.data.type !== "update") return;
  seen.offered = e.data.version;
  report();
  post({ type: "applyUpdate" });
});
if (app.probe === "theme") {
  post({ type: "theme", color: "#102030", dark: true, accent: "#336699", accent2: "#993366", on: "#fafafa" });
}
report();
