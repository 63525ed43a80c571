// A stand-in page for the tests of a desktop with or without a tray host. It writes into
// app.json what it was told of the tray host at its start and every change it hears since,
// and quits the program the way the real page's Quit does once it hears that the host left.
const seen = { current: "p1", lang: "en", tray: true, atStart: window.__HOST__.tray, heard: [] };
const post = (message) => window.chrome.webview.postMessage(message);
const report = () => post({ type: "saveApp", json: JSON.stringify(seen) });
window.chrome.webview.addEventListener("message", (e) => {
  if (e.data.type !== "tray") return;
  seen.heard.push(e.data.available);
  report();
  if (seen.heard.length > 1 && !e.data.available) post({ type: "quit" });
});
report();
