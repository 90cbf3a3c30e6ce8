// Drives the page in headless Chromium through the DevTools protocol.
//
//   node --experimental-websocket drive.mjs hashes PAGE QUERY OUT
//       opens PAGE?QUERY (a deterministic run) and writes the page's hash
//       lines to OUT, and its speed to standard error
//   node --experimental-websocket drive.mjs live PAGE
//       plays a few seconds with sound: checks the prompt, starts with a digit,
//       that frames are drawn and the audio clock advances, and that Esc ends
//       the show with the end message
//   node --experimental-websocket drive.mjs fallback PAGE
//       the same without audio worklets: through a script processor
//   node --experimental-websocket drive.mjs noaudio|suspended|nowasm|nosimd|noinflate PAGE
//       a browser without Web Audio, an audio output that stays suspended,
//       a browser without WebAssembly, without its SIMD instructions or
//       without DecompressionStream: a clear message, and the show runs
//       silently where it can
//   node --experimental-websocket drive.mjs shot PAGE QUERY OUT.png
//       a screenshot of the page, 1280 x 800
//
// Uses only Node.js and Chromium from Debian: no downloads.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [mode, page, ...rest] = process.argv.slice(2);
const chromium = process.env.CHROMIUM || "chromium";
const profile = mkdtempSync(join(tmpdir(), "rain-chromium-"));

function fail(message) {
  console.error("drive: " + message);
  process.exitCode = 1;
}

const args = ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--mute-audio", "--autoplay-policy=no-user-gesture-required",
  "--window-size=1280,800", "--user-data-dir=" + profile, "--remote-debugging-port=0", "about:blank"];
const browser = spawn(chromium, args, { stdio: ["ignore", "ignore", "pipe"] });
let stderr = "";
const endpoint = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error("Chromium did not start:\n" + stderr)), 30000);
  browser.stderr.on("data", (d) => {
    stderr += d;
    const m = /DevTools listening on (ws:\/\/\S+)/.exec(stderr);
    if (m) { clearTimeout(timer); resolve(m[1]); }
  });
  browser.on("exit", () => reject(new Error("Chromium ended:\n" + stderr)));
});

// A minimal DevTools client over the browser's WebSocket.
const ws = new WebSocket(endpoint);
await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
let nextId = 1;
const pending = new Map();
ws.onmessage = (e) => {
  const msg = JSON.parse(e.data);
  if (msg.id && pending.has(msg.id)) {
    const { resolve, reject } = pending.get(msg.id);
    pending.delete(msg.id);
    if (msg.error) reject(new Error(JSON.stringify(msg.error)));
    else resolve(msg.result);
  }
};
function send(method, params = {}, sessionId) {
  const id = nextId++;
  ws.send(JSON.stringify({ id, method, params, sessionId }));
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}
const { targetId } = await send("Target.createTarget", { url: "about:blank" });
const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
const cdp = (method, params) => send(method, params, sessionId);
async function evaluate(expression) {
  const r = await cdp("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
  if (r.exceptionDetails) throw new Error(expression + ": " + JSON.stringify(r.exceptionDetails));
  return r.result.value;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(expression, seconds) {
  for (let i = 0; i < seconds * 10; i++) {
    if (await evaluate(expression)) return true;
    await sleep(100);
  }
  return false;
}
async function key(k, code, keyCode) {
  for (const type of ["keyDown", "keyUp"])
    await cdp("Input.dispatchKeyEvent", { type, key: k, code, windowsVirtualKeyCode: keyCode, text: type === "keyDown" && k.length === 1 ? k : undefined });
}
// CPU seconds used so far by the browser and all its processes (Linux).
function browserCpuSeconds() {
  const stats = new Map();
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const f = readFileSync(`/proc/${pid}/stat`, "utf8").slice(readFileSync(`/proc/${pid}/stat`, "utf8").lastIndexOf(")") + 2).split(" ");
      stats.set(Number(pid), { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) });
    } catch { /* gone */ }
  }
  let ticks = 0;
  for (const [pid, st] of stats) {
    for (let p = pid, hops = 0; p > 1 && hops < 10; p = stats.get(p)?.ppid ?? 0, hops++)
      if (p === browser.pid) { ticks += st.ticks; break; }
  }
  return ticks / 100;
}
// Waits until the browser has finished starting: it loads its own pages and
// scripts in the first second or so, on every core, which a timed run would
// otherwise share. Quiet means under 20 ms of CPU in 300 ms (at most 10 s).
async function settle() {
  let last = browserCpuSeconds();
  for (let i = 0; i < 100; i++) {
    await sleep(300);
    const now = browserCpuSeconds();
    if (now - last < 0.02) return;
    last = now;
  }
}
const url = (query) => (/^https?:/.test(page) ? page : pathToFileURL(page).href) + (query ? "?" + query : "");

try {
  await cdp("Page.enable");
  await cdp("Runtime.enable");
  if (mode === "hashes") {
    const [query, out] = rest;
    await settle();
    const cpu = browserCpuSeconds();
    await cdp("Page.navigate", { url: url(query) });
    if (!(await waitFor("!!window.rainResult", 900))) throw new Error("the page gave no hashes");
    const r = await evaluate("window.rainResult");
    writeFileSync(out, r.text);
    console.error(`page: ${r.frames} frames in ${(r.ms / 1000).toFixed(2)} s, ${(r.ms / r.frames).toFixed(2)} ms per frame ` +
      `(the browser used ${(browserCpuSeconds() - cpu).toFixed(2)} s of CPU for the whole page)`);
  } else if (mode === "speed") {
    // The same deterministic run RUNS times, one page load each: frames and
    // milliseconds of each run on standard output.
    const [query, runs] = rest;
    await settle();
    for (let i = 0; i < Number(runs || 1); i++) {
      await cdp("Page.navigate", { url: url(query) });
      if (!(await waitFor("!!window.rainResult", 900))) throw new Error("the page gave no hashes");
      const r = await evaluate("({ frames: window.rainResult.frames, ms: window.rainResult.ms })");
      console.log(`${r.frames} ${r.ms.toFixed(3)}`);
      await cdp("Page.navigate", { url: "about:blank" });
    }
  } else if (mode === "profile") {
    // A deterministic run under the sampling profiler: OUT.cpuprofile opens
    // in the DevTools' Performance panel (names with a --profiling-funcs
    // build); with a third argument, after the same run once unprofiled.
    const [query, out, warm] = rest;
    await settle();
    if (warm) {
      // Optimised code: the same run once before, in the same browser.
      await cdp("Page.navigate", { url: url(query) });
      if (!(await waitFor("!!window.rainResult", 900))) throw new Error("the page gave no hashes");
      await cdp("Page.navigate", { url: "about:blank" });
    }
    await cdp("Profiler.enable");
    await cdp("Profiler.setSamplingInterval", { interval: 100 });
    await cdp("Profiler.start");
    await cdp("Page.navigate", { url: url(query) });
    if (!(await waitFor("!!window.rainResult", 900))) throw new Error("the page gave no hashes");
    const { profile } = await cdp("Profiler.stop");
    writeFileSync(out, JSON.stringify(profile));
    const r = await evaluate("window.rainResult");
    console.error(`page: ${r.frames} frames in ${(r.ms / 1000).toFixed(2)} s under the profiler`);
  } else if (mode === "live" || mode === "fallback") {
    // fallback: a browser without audio worklets plays through a script processor.
    const path = mode === "live" ? "worklet" : "script processor";
    if (mode === "fallback")
      await cdp("Page.addScriptToEvaluateOnNewDocument", { source: "delete window.AudioWorkletNode;" });
    const began = Date.now();
    await cdp("Page.navigate", { url: url("") });
    if (!(await waitFor("!!window.rainReady", 30))) throw new Error("no prompt");
    const ready = await evaluate("window.rainReady");
    console.error(`page: prompt ${ready.toFixed(0)} ms after the page began to load (${Date.now() - began} ms with navigation)`);
    const prompt = await evaluate("document.getElementById('console').textContent");
    if (!/esc for nosound: $/.test(prompt)) throw new Error("unexpected prompt: " + JSON.stringify(prompt));
    await key("x", "KeyX", 88);          // ignored, as at the program's prompt
    if (!(await evaluate("document.getElementById('stage').classList.contains('hidden')"))) throw new Error("a letter started the show");
    await key("2", "Digit2", 50);
    await sleep(500);
    const before = await evaluate("({ heard: Module._rainRenderedSamples(), pos: Module._rainSongPosition() })");
    await sleep(3000);
    const after = await evaluate("({ heard: Module._rainRenderedSamples(), pos: Module._rainSongPosition(), audio: window.rainAudio, why: window.rainAudioError, " +
      "note: document.getElementById('note').textContent, shown: !document.getElementById('stage').classList.contains('hidden') })");
    if (!after.shown) throw new Error("no picture shown");
    if (after.note) throw new Error("the page says: " + after.note);
    const seconds = (after.heard - before.heard) / 48000;
    console.error(`page: ${seconds.toFixed(2)} s of sound rendered in 3 s through the ${after.audio || "nothing (" + after.why + ")"}; song ${before.pos >> 8}:${before.pos & 255} -> ${after.pos >> 8}:${after.pos & 255}`);
    if (after.audio !== path) throw new Error(`expected to play through the ${path}, not through ${after.audio}`);
    if (seconds < 2 || seconds > 4) throw new Error("the audio clock does not follow real time");
    if (after.pos <= before.pos) throw new Error("the song position does not advance");
    // Frames drawn: the canvas has something other than black on it.
    const lit = await evaluate("(() => { const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;" +
      " let n = 0; for (let i = 0; i < d.length; i += 4) n += d[i] > 0; return n; })()");
    if (!(lit > 0)) throw new Error("the canvas is black");
    // A while in a background tab: no frames meanwhile, none piled up after,
    // and the picture back on the position being heard.
    const other = await send("Target.createTarget", { url: "about:blank" });
    await send("Target.activateTarget", { targetId: other.targetId });
    await sleep(300);
    const hidden = await evaluate("({ v: document.visibilityState, n: window.rainFramesShown, s: Module._rainRenderedSamples() })");
    await sleep(2000);
    const later = await evaluate("({ n: window.rainFramesShown, s: Module._rainRenderedSamples() })");
    await send("Target.activateTarget", { targetId });
    await send("Target.closeTarget", { targetId: other.targetId });
    await sleep(1000);
    const back = await evaluate("({ v: document.visibilityState, n: window.rainFramesShown })");
    console.error(`page: in a background tab (${hidden.v}) ${later.n - hidden.n} frames drawn, ` +
      `${((later.s - hidden.s) / 48000).toFixed(2)} s of sound; ${back.n - later.n} frames in the first second back`);
    if (hidden.v === "hidden") {
      if (later.n - hidden.n > 2) throw new Error("frames drawn in a background tab");
      if ((later.s - hidden.s) / 48000 < 1.5) throw new Error("the sound stalls in a background tab");
    }
    if (back.n - later.n > 130) throw new Error("frames piled up on return");
    await key("F11", "F11", 122);        // fullscreen on and off must not disturb the show
    await key("F11", "F11", 122);
    await key("Escape", "Escape", 27);
    if (!(await waitFor("!!window.rainEnded", 10))) throw new Error("Esc did not end the show");
    const end = await evaluate("document.getElementById('console').textContent");
    if (!/harbourfest 1997 64k intro compo\n$/.test(end)) throw new Error("no end message: " + JSON.stringify(end));
    console.error("page: live run ok");
  } else if (mode === "noaudio" || mode === "suspended") {
    const patch = mode === "noaudio"
      ? "delete window.AudioContext; delete window.webkitAudioContext;"
      : "{ const Real = window.AudioContext; window.AudioContext = function (o) { const c = new Real(o);" +
        " c.suspend(); c.resume = () => Promise.resolve(); return c; }; }";
    await cdp("Page.addScriptToEvaluateOnNewDocument", { source: patch });
    await cdp("Page.navigate", { url: url("") });
    if (!(await waitFor("!!window.rainReady", 30))) throw new Error("no prompt");
    await key("5", "Digit5", 53);
    const expected = mode === "noaudio" ? /no Web Audio/ : /sound stopped/;
    if (!(await waitFor("document.getElementById('note').textContent !== ''", 10)))
      throw new Error("no message on the page");
    const message = await evaluate("document.getElementById('note').textContent");
    if (!expected.test(message)) throw new Error("unexpected message: " + message);
    const before = await evaluate("Module._rainSongPosition()");
    await sleep(1500);
    const after = await evaluate("Module._rainSongPosition()");
    if (!(after > before)) throw new Error("the silent show does not go on");
    await key("Escape", "Escape", 27);
    if (!(await waitFor("!!window.rainEnded", 10))) throw new Error("Esc did not end the show");
    console.error(`page: ${message}; the show goes on silently and ends on Esc`);
  } else if (mode === "nowasm" || mode === "nosimd" || mode === "noinflate") {
    const [patch, expected] = {
      nowasm: ["delete window.WebAssembly;", /needs WebAssembly,/],
      nosimd: ["WebAssembly.validate = () => false;", /needs WebAssembly SIMD,/],
      noinflate: ["delete window.DecompressionStream;", /needs DecompressionStream/],
    }[mode];
    await cdp("Page.addScriptToEvaluateOnNewDocument", { source: patch });
    await cdp("Page.navigate", { url: url("") });
    await sleep(2000);
    const message = await evaluate("document.getElementById('console').textContent");
    if (!expected.test(message)) throw new Error("no clear message: " + JSON.stringify(message));
    console.error("page: " + message.split("\n")[0]);
  } else if (mode === "shot") {
    const [query, out] = rest;
    await cdp("Emulation.setDeviceMetricsOverride", { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false });
    await cdp("Page.navigate", { url: url(query) });
    if (!(await waitFor("!!window.rainReady", 30))) throw new Error("no prompt");
    await key("Escape", "Escape", 27);
    await sleep(Number(rest[2] || 6000));
    const { data } = await cdp("Page.captureScreenshot", { format: "png" });
    writeFileSync(out, Buffer.from(data, "base64"));
  } else {
    throw new Error("unknown mode " + mode);
  }
} catch (e) {
  fail(e.message);
} finally {
  ws.close();
  if (browser.exitCode === null && browser.signalCode === null) {
    const ended = new Promise((r) => browser.once("exit", r));
    browser.kill();
    await ended;
  }
  // Chromium's helper processes may still be writing into the profile for a
  // moment after the browser itself has gone: retry, and never fail the check
  // over a temporary folder.
  try {
    rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (e) {
    console.error("page: could not remove " + profile + ": " + e.message);
  }
}
