// The gate of Tolvo's pages: each call to the program is a navigation to an "appcal:" address. One
// that starts before the previous one has been taken could replace it, so calls leave one at a time.
var gateQueue = [];
var gateBusy = false;
function gate(text) {
  gateQueue.push(text);
  if (!gateBusy) gatePump();
}
function gatePump() {
  if (gateQueue.length === 0) { gateBusy = false; return; }
  gateBusy = true;
  location.href = "appcal:" + encodeURIComponent(gateQueue.shift());
  setTimeout(gatePump, 30);
}
