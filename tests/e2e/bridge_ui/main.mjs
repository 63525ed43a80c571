// A stand-in page that reports, through the bridge, what it sees of the host.
const seen = {
  current: "p1", lang: "en", tray: true,
  app: window.__APP__ ? window.__APP__.lang : null,
  host: typeof window.__HOST__,
  bridge: Object.keys(window.chrome.webview).sort().join(","),
  openWindow: window.open("https://example.invalid/") === null,
};
const report = () => chrome.webview.postMessage({ type: "saveApp", json: JSON.stringify(seen) });
// Every save is answered ("saved"); only the host's other messages are worth reporting.
chrome.webview.addEventListener("message", (e) => {
  if (e.data.type === "saved" || e.data.type === "saveFailed") return;
  seen.got = e.data;
  report();
});
report();
// The same command through the bridge is accepted: the forged ones below are refused for who sent them.
chrome.webview.postMessage({ type: "save", id: "legit", json: "{}" });
// A document is stored byte for byte, whatever it holds (a NUL, line breaks, any script).
chrome.webview.postMessage({ type: "save", id: "exact", json: "{\"a\":\"\u0000\"}\n\r\u00e9\u2014\ud83d\ude00 \\n" });
// Without the bridge's token the page's own direct post is no main-frame message either.
window.webkit.messageHandlers.tarvelle.postMessage(JSON.stringify({ type: "save", id: "forgedmain", json: "{}" }));
window.webkit.messageHandlers.tarvelle.postMessage([JSON.stringify({ type: "save", id: "forgedpair" }), "{}"]);
setTimeout(() => { location.href = "https://example.invalid/"; }, 50);
// The download comes after the refused navigation: a navigation begun while a download's own
// navigation is still starting would cancel it.
setTimeout(() => {
  seen.stayed = location.protocol;
  report();
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob(["a,b\n"], { type: "text/csv" }));
  a.download = "export.csv";
  document.body.append(a);
  a.click();
}, 800);
