// Puts the page together: the shell with the program's JavaScript in place of
// {{{ SCRIPT }}}, and the WebAssembly deflated (zlib format) and in base64 in
// a script element of its own, which page.js inflates with the browser's
// DecompressionStream. Deflated, the code and the show's data take less than
// half the room they take as plain base64, and a server's gzip finds as
// little to gain in either.
//
//   node pack.mjs SHELL.html PROGRAM.js PROGRAM.wasm OUT.html
import { readFileSync, writeFileSync } from "node:fs";
import { constants, deflateSync } from "node:zlib";

const [shellFile, jsFile, wasmFile, outFile] = process.argv.slice(2);
const shell = readFileSync(shellFile, "utf8");
const js = readFileSync(jsFile, "utf8");
const wasm = readFileSync(wasmFile);

// The smallest of zlib's strategies at its highest level.
let packed = null;
for (const strategy of [constants.Z_DEFAULT_STRATEGY, constants.Z_FILTERED]) {
  const p = deflateSync(wasm, { level: 9, memLevel: 9, strategy });
  if (!packed || p.length < packed.length) packed = p;
}

if (!shell.includes("{{{ SCRIPT }}}")) throw new Error(shellFile + " has no {{{ SCRIPT }}}");
if (/<\/script/i.test(js)) throw new Error(jsFile + " closes a script element");
const script = `<script id="wasm" type="application/octet-stream">${packed.toString("base64")}</script>\n` +
  `<script>\n${js}</script>`;
writeFileSync(outFile, shell.replace("{{{ SCRIPT }}}", () => script));
console.log(`rain.html: WebAssembly ${wasm.length} bytes, ${packed.length} deflated`);
