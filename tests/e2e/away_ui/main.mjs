// A stand-in page that reports what the host tells it about time away, and answers each span.
// It begins to listen two seconds late, as a slow page would, and then says it is ready.
const report = { host: window.__HOST__ ? window.__HOST__.away : null, got: [] };
const save = () => chrome.webview.postMessage({ type: "save", id: "report", json: JSON.stringify(report) });
save();
setTimeout(() => {
  chrome.webview.addEventListener("message", (e) => {
    if (e.data.type !== "away") return;  // the host's answers to the saves below are not the subject
    report.got.push(e.data);
    save();
    chrome.webview.postMessage({ type: "awayDone", from: e.data.from, to: e.data.to });
  });
  chrome.webview.postMessage({ type: "awayReady" });
}, 2000);
