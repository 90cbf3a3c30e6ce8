// Two test songs in XM form, for the converter's tests and the fuzzer's seeds.
#pragma once
#include "tests/music/xmbuilder.h"

namespace xmbuild {

// A lead with a looped sine, an envelope with sustain and loop and a
// fade-out; a 16-bit square bass with a back-and-forth loop; a one-shot
// drum; an instrument with two samples split across the keyboard.
inline Song demoSong()
{
    Song s;
    s.channels = 4;
    s.speed = 6;
    s.bpm = 125;
    Instrument lead;
    Sample sine;
    sine.data = cycle(64, 0, 100);
    sine.loop = 1;
    sine.loopLength = 64;
    sine.volume = 48;
    sine.fineTune = 16;
    lead.samples = {sine};
    lead.volume.on = lead.volume.hasSustain = lead.volume.hasLoop = true;
    lead.volume.points = {{0, 0}, {4, 64}, {10, 40}, {20, 30}, {30, 10}};
    lead.volume.sustain = 2;
    lead.volume.loopStart = 3;
    lead.volume.loopEnd = 4;
    lead.fadeOut = 1024;
    Instrument bass;
    Sample square;
    square.data = cycle(128, 1, 12000);
    square.sixteen = true;
    square.loop = 2;
    square.loopStart = 0;
    square.loopLength = 128;
    square.relativeNote = -12;
    square.panning = 64;
    bass.samples = {square};
    Instrument drum;
    Sample hit;
    hit.data = burst(6000, 110);
    drum.samples = {hit};
    drum.panning.on = true;
    drum.panning.points = {{0, 10}, {200, 60}};
    Instrument split;
    Sample low, high;
    low.data = cycle(32, 2, 90);
    low.loop = 1;
    low.loopLength = 32;
    high.data = cycle(16, 0, 90);
    high.loop = 1;
    high.loopLength = 16;
    split.samples = {low, high};
    for (int n = 48; n < 96; n++)
        split.sampleMap[n] = 1;
    s.instruments = {lead, bass, drum, split};

    Pattern a(32, 4), b(32, 4);
    for (uint32_t row = 0; row < 32; row++) {
        if (row % 8 == 0)
            a.at(row, 0) = {uint8_t(49 + row / 8 * 3), 1, 0, 0, 0};
        if (row % 8 == 5)
            a.at(row, 0) = {97, 0, 0, 0, 0};
        if (row % 4 == 0)
            a.at(row, 1) = {37, 2, uint8_t(0x20 + row), 0, 0};
        if (row % 4 == 2)
            a.at(row, 2) = {49, 3, 0, 0x0C, uint8_t(row < 16 ? 0x30 : 0x18)};
        if (row % 16 == 3)
            a.at(row, 3) = {uint8_t(row < 16 ? 40 : 60), 4, 0x40, 0x0A, 0x04};
        if (row % 16 == 10)
            b.at(row, 0) = {61, 1, 0, 0x03, 0x20};
        if (row % 2 == 0)
            b.at(row, 2) = {49, 3, uint8_t(0x10 + 2 * row), 0x08, uint8_t(8 * row)};
        if (row % 8 == 4)
            b.at(row, 3) = {55, 4, 0, 0x06, 0x20};
        if (row % 8 == 6)
            b.at(row, 3).volume = 0x64;   // volume-column slide down
        if (row == 20)
            b.at(row, 1) = {44, 2, 0, 0x11, 0x0F};   // global volume slides down, then up
        if (row == 28)
            b.at(row, 1) = {44, 2, 0, 0x11, 0x40};
    }
    a.at(0, 3).effect = 0x0F;   // the first row sets speed and tempo
    a.at(0, 3).parameter = 5;
    a.at(0, 2).effect = 0x0F;
    a.at(0, 2).parameter = 140;
    s.patterns = {a, b};
    s.orders = {0, 1, 0, 1};
    return s;
}

// Six channels at speed 3: a pad that swells and is released into its
// fade-out, a 16-bit saw lead swinging through a panning envelope, drums,
// volume-column slides, a break into the next pattern's row 8, and a jump
// back from the last order that loops the song.
inline Song fadeSong()
{
    Song s;
    s.channels = 6;
    s.speed = 3;
    s.bpm = 160;
    Instrument pad;
    Sample tri;
    tri.data = cycle(48, 2, 70);
    tri.loop = 2;
    tri.loopLength = 48;
    pad.samples = {tri};
    pad.volume.on = pad.volume.hasSustain = true;
    pad.volume.points = {{0, 0}, {40, 64}, {60, 48}, {100, 0}};
    pad.volume.sustain = 2;
    pad.fadeOut = 300;
    Instrument lead;
    Sample saw;
    saw.data = cycle(100, 2, 20000);
    saw.sixteen = true;
    saw.loop = 1;
    saw.loopLength = 100;
    saw.volume = 40;
    lead.samples = {saw};
    lead.panning.on = lead.panning.hasLoop = true;
    lead.panning.points = {{0, 0}, {30, 64}, {60, 0}};
    lead.panning.loopStart = 0;
    lead.panning.loopEnd = 2;
    Instrument drum;
    Sample hit;
    hit.data = burst(3000, 120);
    drum.samples = {hit};
    s.instruments = {pad, lead, drum};
    Pattern a(64, 6), b(64, 6);
    for (uint32_t row = 0; row < 64; row++) {
        if (row % 16 == 0)
            a.at(row, 0) = {37, 1, 0, 0, 0};
        if (row % 16 == 12)
            a.at(row, 0) = {97, 0, 0, 0, 0};
        if (row % 4 == 0)
            a.at(row, 2) = {49, 3, uint8_t(0x20 + (row % 32)), 0, 0};
        if (row % 8 == 6)
            b.at(row, 2) = {49, 3, 0, 0, 0};
        if (row == 4 || row == 36)
            b.at(row, 1) = {61, 2, 0x10, 0, 0};
        if (row > 4 && row < 20)
            b.at(row, 1).volume = 0x74;   // swell up
        if (row > 36 && row < 60)
            b.at(row, 1).volume = 0x62;   // and fade down
        if (row % 16 == 8)
            b.at(row, 3) = {44, 1, 0x40, 0x0A, 0x03};
        if (row == 16)
            a.at(row, 4) = {56, 2, 0x30, 0x08, 0x20};
        if (row == 40)
            a.at(row, 5) = {68, 2, 0x30, 0x08, 0xE0};
    }
    a.at(47, 5).effect = 0x0D;
    a.at(47, 5).parameter = 0x08;
    Pattern c = b;
    c.at(63, 5).effect = 0x0B;
    c.at(63, 5).parameter = 1;
    s.patterns = {a, b, c};
    s.orders = {0, 1, 0, 2};
    return s;
}

}
