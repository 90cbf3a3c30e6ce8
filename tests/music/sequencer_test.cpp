// The tick and row sequencer: song position, breaks, notes and commands.
#include "tests/music/fixture.h"

using namespace musictest;
using modbuild::Event;

namespace {
class Sequencer : public Music {};

Event note(uint32_t row, uint8_t channel, uint8_t n, uint8_t instrument, uint8_t command = 0, uint8_t parameter = 0,
           uint8_t volume = 0)
{
    Event e{row, channel};
    e.note = n;
    e.instrument = instrument;
    e.command = command;
    e.parameter = parameter;
    e.volume = volume;
    return e;
}
}

TEST_F(Sequencer, FirstTickReadsRowZeroAndRowsFollowTheSpeed)
{
    ASSERT_EQ(load(basicSong(3)), 1);
    startPlayer(1);
    EXPECT_EQ(getSongPosition(), pos(1, 0));
    tick();
    EXPECT_TRUE(Player->rowTick);
    EXPECT_EQ(getSongPosition(), pos(1, 0));
    tick();
    tick();
    EXPECT_EQ(getSongPosition(), pos(1, 0));
    tick();
    EXPECT_EQ(getSongPosition(), pos(1, 1));
    // Through the end of the song and back to the restart position.
    std::vector<uint16_t> seen = rows(64 * 2);
    EXPECT_EQ(seen[61], pos(1, 63));
    EXPECT_EQ(seen[62], pos(2, 0));
    EXPECT_EQ(seen[126], pos(0, 0));
}

TEST_F(Sequencer, SpeedZeroIs256TicksPerRow)
{
    modbuild::Song s = basicSong(1);
    s.speed = 0;
    load(s);
    startPlayer(0);
    ticks(256);
    EXPECT_EQ(getSongPosition(), pos(0, 0));
    tick();
    EXPECT_EQ(getSongPosition(), pos(0, 1));
}

TEST_F(Sequencer, Breaks)
{
    struct Case {
        const char* what;
        std::vector<Event> events;   // all in order 0's pattern
        uint32_t restart;
        uint16_t expected;           // position read after row 2 of order 0
    };
    const Case cases[] = {
        {"decimal digits", {note(2, 0, 0, 0, 0x0D, 0x25)}, 0, pos(1, 25)},
        {"two in a row: one order, last row wins", {note(2, 0, 0, 0, 0x0D, 0x05), note(2, 1, 0, 0, 0x0D, 0x12)}, 0,
         pos(1, 12)},
        {"past the next pattern's rows starts it at row 0", {note(2, 0, 0, 0, 0x0D, 0x40)}, 0, pos(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modbuild::Song s = basicSong(3);
        s.patterns[1].rows = 32;
        s.patterns[0].events = c.events;
        s.restartPosition = c.restart;
        load(s);
        startPlayer(0);
        std::vector<uint16_t> seen = rows(4);
        EXPECT_EQ(seen[2], pos(0, 2));
        EXPECT_EQ(seen[3], c.expected);
    }
    // A break in the last order goes on at the restart position.
    modbuild::Song s = basicSong(3);
    s.patterns[2].events = {note(0, 0, 0, 0, 0x0D, 0x03)};
    s.restartPosition = 1;
    load(s);
    startPlayer(2);
    std::vector<uint16_t> seen = rows(2);
    EXPECT_EQ(seen[1], pos(1, 3));
    // The skip really moved through the packed rows: row 3's event is read.
    s.patterns[1].events = {note(3, 1, 0, 0, 0, 0, 0x2A)};
    load(s);
    startPlayer(2);
    rows(2);
    EXPECT_EQ(Player->channels[1].volume, 26);
}

TEST_F(Sequencer, NoteHandling)
{
    modbuild::Song s = basicSong(1);
    s.instruments[0].sampleMap[59] = 3;   // note 60 maps past the sample count
    s.instruments[0].samples[0].pitchOffset = 256;
    s.patterns[0].events = {
        note(0, 0, 49, 1),
        note(0, 1, 49, 1),
        note(1, 0, 0, 0, 0, 0, 0x20),      // volume 16
        note(1, 1, 97, 1),                 // key off with an instrument: only releases the key
        note(2, 0, 50, 0),                 // no instrument: volume kept, sample restarted
        note(2, 1, 97, 0),                 // key off, no envelope: silent at once
        note(3, 0, 51, 255, 0, 0, 0xC1),   // instrument 255: resets volume and panning, then the volume byte acts
        note(4, 0, 60, 0),                 // sample map out of range
        note(5, 0, 52, 1, 0x31, 1),        // held back
    };
    load(s, 0x220);
    startPlayer(0);
    ChannelState& a = Player->channels[0];
    ChannelState& b = Player->channels[1];

    tick();   // row 0
    EXPECT_TRUE(a.active);
    EXPECT_TRUE(a.keyHeld);
    EXPECT_EQ(a.volume, 40);
    EXPECT_EQ(a.panning, 200);
    EXPECT_EQ(a.period, -256);   // note 49 with pitch offset 256
    EXPECT_EQ(a.fade, 0x8000);
    EXPECT_EQ(a.restartOffset, 0);

    ticks(3);   // row 1
    EXPECT_EQ(a.volume, 16);
    EXPECT_FALSE(b.keyHeld);
    EXPECT_EQ(b.fade, 0x8000);
    EXPECT_NE(b.outVolume, 0);

    ticks(3);   // row 2
    EXPECT_EQ(a.volume, 16);
    EXPECT_EQ(a.period, -512);
    EXPECT_EQ(a.restartOffset, 0);
    EXPECT_TRUE(a.noteOnPending);
    EXPECT_EQ(b.fade, 0);
    EXPECT_EQ(b.tickVolume, 0);
    EXPECT_EQ(b.outVolume, 0);

    ticks(3);   // row 3
    EXPECT_EQ(a.instrumentNumber, 1);
    EXPECT_EQ(a.volume, 40);
    EXPECT_EQ(a.panning, 17);
    EXPECT_TRUE(a.keyHeld);

    ticks(3);   // row 4
    EXPECT_TRUE(a.noteOnPending);
    EXPECT_FALSE(a.newSample);
    EXPECT_EQ(a.restartOffset, -1);
    EXPECT_EQ(a.period, -768);   // unchanged
    tick();                      // the pending note-on cuts the old sound
    EXPECT_TRUE(soundcardVoiceControl(0) & VoiceStopped);

    ticks(2);   // row 5
    EXPECT_FALSE(a.noteOnPending);
    EXPECT_EQ(a.period, -768);
}

// Row 0 starts note 49 of instrument 1 (sample volume 40, panning 200, no
// volume envelope) with volume byte 32 and panning 0x31; row 1 holds the case.
TEST_F(Sequencer, RowActionsOnASoundingNote)
{
    struct Case {
        const char* what;
        uint8_t flags;
        Event second;   // on channel 0
        uint8_t volume, panning;
        bool keyHeld;
        uint16_t fade;
    };
    const Case cases[] = {
        {"0x14 with 0 releases the key; no envelope: silent", 1, note(1, 0, 0, 0, 0x14, 0), 32, 0x31, false, 0},
        {"0x14 with a parameter does nothing", 1, note(1, 0, 0, 0, 0x14, 3), 32, 0x31, true, 0x8000},
        {"0x08 sets the panning", 1, note(1, 0, 0, 0, 0x08, 0x80), 32, 0x80, true, 0x8000},
        {"volume byte 0x5x is full volume", 1, note(1, 0, 0, 0, 0, 0, 0x57), 64, 0x31, true, 0x8000},
        {"an instrument without a note resets volume and panning", 1, note(1, 0, 0, 1), 40, 200, true, 0x8000},
        {"flags bit 1 keeps the channel's panning", 3, note(1, 0, 0, 1), 40, 0x31, true, 0x8000},
        {"a note without an instrument resets nothing", 1, note(1, 0, 50, 0), 32, 0x31, true, 0x8000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        modbuild::Song s = basicSong(1);
        s.flags = k.flags;
        s.patterns[0].events = {note(0, 0, 49, 1, 0x08, 0x31, 0x30), k.second};
        load(s);
        startPlayer(0);
        ChannelState& c = Player->channels[0];
        ticks(3);
        ASSERT_EQ(c.volume, 32);
        ASSERT_EQ(c.panning, 0x31);
        tick();
        EXPECT_EQ(c.volume, k.volume);
        EXPECT_EQ(c.panning, k.panning);
        EXPECT_EQ(c.keyHeld, k.keyHeld);
        EXPECT_EQ(c.fade, k.fade);
    }
}

TEST_F(Sequencer, KeyOffReleasesAnEnvelopedNote)
{
    modbuild::Song s = basicSong(1);
    s.instruments[0].fadeOut = 1000;
    s.instruments[0].volume.last = 1;
    s.instruments[0].volume.length[0] = 10;
    s.instruments[0].volume.value[1] = 64;
    s.patterns[0].events = {note(0, 0, 49, 1), note(1, 0, 97, 0)};
    load(s);
    startPlayer(0);
    ChannelState& c = Player->channels[0];
    ticks(3);
    EXPECT_EQ(c.fade, 0x8000);
    tick();
    EXPECT_FALSE(c.keyHeld);
    EXPECT_EQ(c.fade, 0x8000 - 1000);   // fading, not cut
    EXPECT_GT(c.outVolume, 0);
}

TEST_F(Sequencer, PortamentoLimits)
{
    modbuild::Song s = basicSong(1);
    s.minPeriod = -1000;
    s.maxPeriod = 700;
    s.patterns[0].events = {
        note(0, 0, 49, 1, 0x01, 0x10),   // up by 256 per tick
        note(0, 1, 49, 1, 0x02, 0x10),   // down by 256 per tick
    };
    for (uint32_t r = 1; r < 4; r++) {
        s.patterns[0].events.push_back(note(r, 0, 0, 0, 0x01, 0));
        s.patterns[0].events.push_back(note(r, 1, 0, 0, 0x02, 0));
    }
    load(s);
    startPlayer(0);
    const int32_t up[] = {0, -256, -512, -512, -768, -1000, -1000};
    const int32_t down[] = {0, 256, 512, 512, 700, 700, 700};
    for (int t = 0; t < 7; t++) {
        tick();
        EXPECT_EQ(Player->channels[0].period, up[t]) << t;
        EXPECT_EQ(Player->channels[1].period, down[t]) << t;
    }
}

TEST_F(Sequencer, TonePortamentoStopsOnTarget)
{
    modbuild::Song s = basicSong(1);
    s.patterns[0].events = {
        note(0, 0, 49, 1),
        note(1, 0, 50, 0, 0x03, 0x03),   // 48 per tick towards -256
        note(2, 0, 0, 0, 0x03, 0),
        note(3, 0, 0, 0, 0x03, 0),
        note(4, 0, 47, 0, 0, 0, 0xF0),   // the volume column glides on later rows
        note(6, 0, 0, 0, 0, 0, 0x30),    // the next event ends it
    };
    load(s);
    startPlayer(0);
    ChannelState& c = Player->channels[0];
    ticks(4);
    EXPECT_EQ(c.portaTarget, -256);
    EXPECT_EQ(c.period, 0);   // the note only set the target
    const int32_t expected[] = {-48, -96, -96, -144, -192, -192, -240, -256};
    for (int32_t e : expected) {
        tick();
        EXPECT_EQ(c.period, e);
    }
    ticks(1);   // row 4 reads 0xF0 with note 47: target 512
    EXPECT_EQ(c.portaTarget, 512);
    ticks(5);   // 2 moves in row 4, 2 more in row 5 without an event
    EXPECT_EQ(c.period, -256 + 4 * 48);
    ticks(3);
    EXPECT_EQ(c.period, -256 + 4 * 48);
}

TEST_F(Sequencer, SlidesMoveOnTheTicksAfterTheRowTick)
{
    modbuild::Song s = basicSong(1);
    s.patterns[0].events = {
        note(0, 0, 49, 1, 0x0A, 0x20),   // +2 per later tick
        note(0, 1, 49, 1, 0x11, 0x03),   // global volume -3 per later tick
        note(1, 0, 0, 0, 0x0A, 0),       // memory
        note(2, 0, 0, 0, 0x05, 0x07),    // sets the memory, no slide itself
        note(3, 0, 0, 0, 0x0A, 0),
    };
    load(s);
    startPlayer(0);
    ChannelState& c = Player->channels[0];
    tick();
    EXPECT_EQ(c.volume, 40);
    ticks(2);
    EXPECT_EQ(c.volume, 44);
    EXPECT_EQ(Player->globalVolume, 58);
    ticks(3);
    EXPECT_EQ(c.volume, 48);
    ticks(3);
    EXPECT_EQ(c.volume, 48);
    EXPECT_EQ(c.volumeSlide, 7);
    ticks(3);
    EXPECT_EQ(c.volume, 34);
}

TEST_F(Sequencer, NotePeriods)
{
    EXPECT_EQ(notePeriod(49, 0), 0);
    EXPECT_EQ(notePeriod(1, 0), 0x3000);
    EXPECT_EQ(notePeriod(96, 0), -47 * 256);
    EXPECT_EQ(notePeriod(1, -0x5000), -0x8000);   // taken as a signed 16-bit number
}
