// A stand-in page that saves as the interface does (its own bridge module, copied beside this
// file by the test): ten edits of the large profile it was given, 100 ms apart, then it tells
// the test, which quits at once.
import { save } from "./bridge.js";

const doc = window.__DATA__;
const id = window.__APP__.current;
const edits = [];
for (let n = 1; n <= 10; n++) {
  setTimeout(() => {
    doc.commissions[n].title = `Edit ${n}`;
    edits.push(n);
    save("profile", id, () => ({ type: "save", id, json: JSON.stringify(doc) }));
    if (n === 10) fetch(`${window.__HOST__.api}/edited`, { mode: "no-cors" }).catch(() => {});
  }, 500 + n * 100);
}
