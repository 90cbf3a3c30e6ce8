// The console on a real terminal: raw key reads (no echo, no Enter needed),
// with the terminal restored on every way out.
#pragma once

// Reads one key for the prompt. On a terminal, arrow and function keys (which
// arrive as escape sequences) give 0, a lone Esc gives 27. When standard input
// is not a terminal, each byte is a key; the end of input gives 27 with a
// one-line notice.
int terminalReadKey();
// Puts the terminal back as it was (safe to call at any time, also from a
// signal handler).
void terminalRestore();
// Set by the interrupt handler: a read at the prompt gives up at once.
void terminalInterrupted();
