// The page around the show: console and prompt, canvas, keys, fullscreen,
// the audio output and the clock. Runs before the WebAssembly runtime starts
// and drives the host's exported functions (host.cpp) once it has.
var rainPage = (function () {
  "use strict";
  var SR = 48000;           // the show's output rate
  var BLOCK = 1024;         // samples per block handed to the audio output
  var AHEAD = 6144;         // samples rendered ahead of the output (128 ms)
  var STALL_MS = 2000;      // no word from a running audio output: try to resume it
  var GIVE_UP_MS = 4000;    // ... and then go on without sound
  var el = function (id) { return document.getElementById(id); };

  var state = "loading";    // loading, prompt, show, end, capture, failed
  var text = "";
  var screen2d = null, image = null;
  var ctx = null, node = null, processor = null;
  var sound = false;        // the clock runs on the audio output
  var sent = 0;             // samples handed to the output
  var map = null;           // sample `played` is heard at output frame `frame`
  var lastHeard = 0, lastWord = 0, resumed = false;
  var silentStart = 0, silentBase = 0;

  function note(message) {
    el("note").textContent = message;
    el("note").classList.remove("hidden");
  }

  function consoleWrite(t) {
    if (state === "capture") return;   // a deterministic run shows its progress and hashes only
    text += t.replace(/\r/g, "");
    el("console").textContent = text;
  }

  function videoMode(graphics) {
    if (state === "capture") return;
    el("stage").classList.toggle("hidden", !graphics);
    el("console").classList.toggle("hidden", !!graphics);
    if (graphics) fit();
  }

  function putFrame(ptr) {
    window.rainFramesShown = (window.rainFramesShown || 0) + 1;
    image.data.set(HEAPU8.subarray(ptr, ptr + 256000));
    screen2d.putImageData(image, 0, 0);
  }

  // The largest 4:3 area of the window, black bars around it.
  function fit() {
    var w = window.innerWidth, h = window.innerHeight;
    var cw = w * 3 > h * 4 ? h * 4 / 3 : w, ch = cw * 3 / 4;
    var c = el("screen");
    c.style.width = Math.floor(cw) + "px";
    c.style.height = Math.floor(ch) + "px";
  }

  function toggleFullscreen() {
    var d = document;
    if (d.fullscreenElement || d.webkitFullscreenElement) {
      (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    } else {
      var s = el("stage");
      var go = s.requestFullscreen || s.webkitRequestFullscreen;
      if (go) {
        var p = go.call(s);
        if (p && p.catch) p.catch(function () {});
      }
    }
  }

  // ---- Sound ----
  var workletSource =
    "class RainOutput extends AudioWorkletProcessor {\n" +
    "  constructor() { super(); this.queue = []; this.offset = 0; this.queued = 0; this.played = 0;\n" +
    "    this.asked = false; this.ended = false;\n" +
    "    this.port.onmessage = (e) => { if (e.data === 'stop') { this.ended = true; return; }\n" +
    "      this.queue.push(e.data); this.queued += e.data.length / 2; this.asked = false; }; }\n" +
    "  process(inputs, outputs) {\n" +
    "    const left = outputs[0][0], right = outputs[0][1] || left, n = left.length;\n" +
    "    let i = 0;\n" +
    "    while (i < n && this.queue.length) {\n" +
    "      const b = this.queue[0], k = Math.min(n - i, b.length / 2 - this.offset);\n" +
    "      for (let j = 0; j < k; j++) { left[i + j] = b[2 * (this.offset + j)]; right[i + j] = b[2 * (this.offset + j) + 1]; }\n" +
    "      i += k; this.offset += k; this.played += k; this.queued -= k;\n" +
    "      if (2 * this.offset >= b.length) { this.queue.shift(); this.offset = 0; }\n" +
    "    }\n" +
    "    for (; i < n; i++) { left[i] = 0; right[i] = 0; }\n" +
    "    if (!this.asked && this.queued < " + (AHEAD - 2 * BLOCK) + ") {\n" +
    "      this.asked = true; this.port.postMessage({ played: this.played, frame: currentFrame + n });\n" +
    "    }\n" +
    "    return !this.ended;\n" +
    "  }\n" +
    "}\n" +
    "registerProcessor('rain-output', RainOutput);\n";

  function render(frames) {
    var ptr = Module._rainRenderAudio(frames) >> 2;
    sent += frames;
    return HEAPF32.subarray(ptr, ptr + 2 * frames);
  }

  function onWorkletWord(e) {
    if (state !== "show" || !sound) return;
    map = { played: e.data.played, frame: e.data.frame };
    lastWord = performance.now();
    while (sent - e.data.played < AHEAD) {
      var block = render(BLOCK).slice();
      node.port.postMessage(block, [block.buffer]);
    }
  }

  function useScriptProcessor() {
    var size = 2048;
    processor = ctx.createScriptProcessor(size, 0, 2);
    processor.onaudioprocess = function (e) {
      var out = e.outputBuffer, left = out.getChannelData(0), right = out.getChannelData(1);
      if (state !== "show" || !sound) { left.fill(0); right.fill(0); return; }
      map = { played: sent, frame: e.playbackTime * SR };
      lastWord = performance.now();
      var b = render(out.length);
      for (var i = 0; i < out.length; i++) { left[i] = b[2 * i]; right[i] = b[2 * i + 1]; }
    };
    processor.connect(ctx.destination);
    window.rainAudio = "script processor";
  }

  function startSound() {
    sound = true;
    lastWord = performance.now();
    ctx.onstatechange = function () { if (ctx && ctx.state === "closed" && sound) goSilent(); };
    if (ctx.audioWorklet && typeof AudioWorkletNode === "function") {
      // A page opened from disk has an opaque origin, from which Chromium
      // loads no blob: module; a data: URL works there.
      var blob = URL.createObjectURL(new Blob([workletSource], { type: "application/javascript" }));
      var data = "data:application/javascript;charset=utf-8," + encodeURIComponent(workletSource);
      var first = location.protocol === "file:" ? data : blob, second = first === data ? blob : data;
      ctx.audioWorklet.addModule(first).catch(function () {
        return ctx.audioWorklet.addModule(second);
      }).then(function () {
        if (state !== "show" || !sound) return;
        node = new AudioWorkletNode(ctx, "rain-output", { numberOfInputs: 0, outputChannelCount: [2] });
        node.port.onmessage = onWorkletWord;
        node.connect(ctx.destination);
        window.rainAudio = "worklet";
      }).catch(function (e) {
        window.rainAudioError = String(e);
        if (state === "show" && sound) useScriptProcessor();
      });
    } else {
      useScriptProcessor();
    }
  }

  function stopSound() {
    sound = false;
    if (node) { node.port.postMessage("stop"); node.disconnect(); node = null; }
    if (processor) { processor.disconnect(); processor = null; }
    if (ctx) { var c = ctx; ctx = null; c.close().catch(function () {}); }
  }

  // The audio output stalled or went away: the show goes on, silently, on
  // the page's own clock from where the sound was.
  function goSilent() {
    stopSound();
    note("the sound stopped: the show goes on without it");
    silentBase = Module._rainRenderedSamples();
    silentStart = performance.now();
    Module._rainSetHeard(-1);
  }

  // The output sample at the speaker now: from the output's own timestamps
  // and latency, never behind the last answer, never ahead of what was sent.
  function heardNow() {
    if (!map) return 0;
    var frame;
    if (ctx.getOutputTimestamp) {
      var ts = ctx.getOutputTimestamp();
      frame = ts.performanceTime > 0
        ? (ts.contextTime + (performance.now() - ts.performanceTime) / 1000) * SR
        : (ctx.currentTime - (ctx.outputLatency || ctx.baseLatency || 0)) * SR;
    } else {
      frame = (ctx.currentTime - (ctx.outputLatency || ctx.baseLatency || 0)) * SR;
    }
    var h = map.played + (frame - map.frame);
    if (h > sent) h = sent;
    if (h < lastHeard) h = lastHeard;
    lastHeard = h;
    return Math.floor(h);
  }

  function watchdog() {
    if (document.visibilityState !== "visible") { lastWord = performance.now(); return; }
    var quiet = performance.now() - lastWord;
    if (quiet > STALL_MS && !resumed) {
      resumed = true;
      ctx.resume().catch(function () {});
    } else if (quiet > GIVE_UP_MS) {
      goSilent();
    }
  }

  function startClock(withSound) {
    if (withSound && ctx) {
      startSound();
    } else {
      if (withSound && !el("note").textContent) note("no audio output: the show runs without sound");
      silentBase = 0;
      silentStart = performance.now();
    }
  }

  function stopClock() { stopSound(); }

  // ---- The show ----
  function frame() {
    if (state !== "show") return;
    if (sound) {
      watchdog();
      Module._rainSetHeard(sound ? heardNow() : -1);
    }
    if (!sound) {
      Module._rainSetHeard(-1);
      Module._rainRunClock(silentBase + Math.floor((performance.now() - silentStart) * SR / 1000));
    }
    if (!Module._rainFrame()) {
      finish();
      return;
    }
    requestAnimationFrame(frame);
  }

  function finish() {
    state = "end";
    stopSound();
    videoMode(false);
    el("again").classList.remove("hidden");
    el("again").focus();
    window.rainEnded = true;
  }

  // A digit, or a click (the gesture a browser wants before it plays sound),
  // starts with sound; Esc starts silently.
  function start(key) {
    if (state !== "prompt") return;
    state = "show";
    if (key !== 27) {
      var AC = window.AudioContext || window.webkitAudioContext;
      try {
        if (!AC) throw new Error("none");
        ctx = new AC({ sampleRate: SR, latencyHint: "interactive" });
        if (ctx.sampleRate !== SR) throw new Error("rate");
        ctx.resume().catch(function () {});
      } catch (e) {
        if (ctx) ctx.close().catch(function () {});
        ctx = null;
        note(AC ? "the audio output does not play at 48 kHz: the show runs without sound"
                : "this browser has no Web Audio: the show runs without sound");
      }
    }
    text = "";
    Module._rainStart(key);
    if (!ctx && key !== 27) {
      // Sound was asked for but there is no output: the clock is the page's.
      silentStart = performance.now();
    }
    requestAnimationFrame(frame);
  }

  function onKey(e) {
    var k = e.key;
    if (state === "prompt") {
      if (k === "Escape") { e.preventDefault(); start(27); }
      else if (k && k.length === 1 && k >= "0" && k <= "9") { e.preventDefault(); start(k.charCodeAt(0)); }
      return;
    }
    if (state !== "show") return;
    if (ctx && ctx.state === "suspended") ctx.resume().catch(function () {});   // a gesture at last
    if (k === "Escape") {
      Module._rainEscape();
    } else if (k === "F11" || (k === "Enter" && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
    }
  }

  // ---- A deterministic run: every frame and the sound hashed ----
  // In slices of 40 ms, so that the page stays responsive. Meanwhile the page
  // shows the progress, at most twice a second: every change to it has the
  // browser draw it again, on the time of the run. The run starts once the
  // page has been drawn with its first line, since a browser's first drawing
  // of a page takes a while and belongs to loading the page, not to the run.
  function capture() {
    state = "capture";
    el("console").textContent = "rendering...";
    var channel = new MessageChannel();
    var began = 0, shown = 0;
    channel.port1.onmessage = function () {
      if (!began) {
        began = shown = performance.now();
        Module._rainCaptureStart();
      }
      var until = performance.now() + 40;
      var more;
      do { more = Module._rainCaptureStep(); } while (more && performance.now() < until);
      if (more) {
        if (performance.now() - shown >= 500) {
          shown = performance.now();
          el("console").textContent = "rendering: " + Module._rainCaptureFrames() + " frames";
        }
        channel.port2.postMessage(0);
        return;
      }
      var ms = performance.now() - began;
      var out = UTF8ToString(Module._rainCaptureText());
      el("hashes").textContent = out;
      el("console").textContent = out;
      window.rainResult = { text: out, frames: Module._rainCaptureFrames(), ms: ms };
      state = "end";
    };
    // After the page's next drawing; at once where it is not drawn (a tab in
    // the background).
    if (document.visibilityState === "visible")
      requestAnimationFrame(function () { channel.port2.postMessage(0); });
    else
      channel.port2.postMessage(0);
  }

  // The URL's parameters as the native program's options: ?start=16&end=17:00
  // is --start 16 --end 17:00; ?capture makes a deterministic run.
  function options() {
    var words = [];
    new URLSearchParams(location.search).forEach(function (v, k) {
      if (k === "capture") { words.push("--capture", "page.hashes"); return; }
      words.push("--" + k);
      if (v !== "") words.push(v);
    });
    var bytes = new TextEncoder().encode(words.join("\0") + "\0");
    var ptr = Module._malloc(bytes.length);
    HEAPU8.set(bytes, ptr);
    var bad = Module._rainOptions(ptr, words.length ? bytes.length : 0);
    Module._free(ptr);
    return !bad;
  }

  function ready() {
    var c = el("screen");
    screen2d = c.getContext("2d");
    image = screen2d.createImageData(320, 200);
    window.addEventListener("resize", fit);
    document.addEventListener("keydown", onKey);
    el("stage").addEventListener("dblclick", toggleFullscreen);
    el("full").addEventListener("click", function (e) { e.stopPropagation(); toggleFullscreen(); });
    el("again").addEventListener("click", function () { location.reload(); });
    document.addEventListener("pointerdown", function (e) {
      if (state === "prompt" && e.button === 0) start("2".charCodeAt(0));
      else if (state === "show" && ctx && ctx.state === "suspended") ctx.resume().catch(function () {});
    });
    text = "";
    el("console").textContent = "";
    if (!options()) { state = "failed"; return; }
    if (Module._rainIsCapture()) { capture(); return; }
    state = "prompt";
    window.rainReady = performance.now();   // since the page began to load
    var port = Module._rainOptionPort();
    if (port >= 0) {
      // The options answered the prompt (?nosound, ?port=D): no question.
      // Sound then starts without a gesture where the browser allows it.
      start(port ? "0".charCodeAt(0) + ((port - 0x200) >> 4) : 27);
      return;
    }
    Module._rainPrompt();
  }

  // The WebAssembly is in the page deflated and in base64 (pack.mjs): the
  // browser decodes and inflates it as a stream and compiles it as it comes.
  Module.instantiateWasm = function (imports, receive) {
    if (window.rainNoWasm) return {};
    fetch("data:application/octet-stream;base64," + el("wasm").textContent).then(function (r) {
      var wasm = new Response(r.body.pipeThrough(new DecompressionStream("deflate")),
                              { headers: { "Content-Type": "application/wasm" } });
      return WebAssembly.instantiateStreaming ? WebAssembly.instantiateStreaming(wasm, imports)
        : wasm.arrayBuffer().then(function (b) { return WebAssembly.instantiate(b, imports); });
    }).then(function (r) { receive(r.instance, r.module); }, function (e) { abort(e); });
    return {};
  };

  Module.onRuntimeInitialized = ready;
  Module.onAbort = function (what) {
    if (window.rainNoWasm) return;
    state = "failed";
    el("stage").classList.add("hidden");
    el("console").classList.remove("hidden");
    el("console").textContent = "rain stopped: " + what;
  };

  return { consoleWrite: consoleWrite, videoMode: videoMode, putFrame: putFrame,
           startClock: startClock, stopClock: stopClock };
})();
