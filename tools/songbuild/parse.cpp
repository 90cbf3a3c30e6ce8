// Reads the song source. The source is line based; '#' at the start of a word
// begins a comment. Top-level statements:
//
//   speed N | tempo N | restart N | channels N | periods MIN MAX
//   order P P P ...                     (appends to the order list)
//   instrument N NAME                   then: synth TYPE, volume V, panning P,
//                                       fadeout F, volenv/panenv V,LEN ... V,
//                                       volsustain S, volloop A B (same for pan),
//                                       and NAME VALUE synthesis parameters
//   track NAME                          then row lines: ROWS NOTE INS VOL CMD PAR
//   pattern N [label]                   then: like P, ch C TRACK[+T|-T] ...
//
// ROWS is a row (02), a list (02,20,34) or a stepped range (02-58/8). Later
// row lines of a track override earlier ones on the same row.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/songbuild/songbuild.h"

namespace songbuild {
namespace {

// Holds the file name and current line so every error names its place. fail throws SourceError and
// never returns, so callers use the checks as plain statements.
struct Parser {
    const Song* song = nullptr;
    std::string file;
    int line = 0;

    [[noreturn]] void fail(const std::string& reason) const
    {
        throw SourceError{file + ":" + std::to_string(line) + ": " + reason};
    }

    // Parses a whole token as a base-10 long within lo..hi. Trailing characters, an empty token or
    // a strtol range error all fail: "0x10" fails at the x, and "07" gives 7.
    long integer(const std::string& t, long lo, long hi, const char* what) const
    {
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(t.c_str(), &end, 10);
        if (t.empty() || *end != 0 || errno != 0)
            fail(std::string("expected a number for ") + what + ", got '" + t + "'");
        if (v < lo || v > hi)
            fail(std::string(what) + " " + t + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
        return v;
    }

    // Takes anything strtod accepts as the whole token, such as "1e3" or a hexadecimal float. No
    // range is checked.
    double real(const std::string& t, const char* what) const
    {
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        if (t.empty() || *end != 0)
            fail(std::string("expected a number for ") + what + ", got '" + t + "'");
        return v;
    }

    // Two hex digits or "..".
    int hexByte(const std::string& t, const char* what) const
    {
        // ".." means an empty field and comes back as -1, which callers turn into 0 or treat as
        // absent.
        if (t == "..")
            return -1;
        if (t.size() != 2 || !std::isxdigit(uint8_t(t[0])) || !std::isxdigit(uint8_t(t[1])))
            fail(std::string("expected two hex digits or '..' for the ") + what + ", got '" + t + "'");
        // Both characters were checked as hex digits, so this is exactly one byte, 00..FF.
        return int(std::strtol(t.c_str(), nullptr, 16));
    }
};

// Splits a line at whitespace and drops everything from the first word that begins with '#'. A '#'
// inside a word, as in the note C#4, is kept.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        if (w[0] == '#')
            break;
        out.push_back(w);
    }
    return out;
}

// Accepts a letter or underscore followed by letters, digits or underscores, so a name can never
// hold the '+' or '-' that ch lines use for transposition.
bool isName(const std::string& s)
{
    if (s.empty() || !(std::isalpha(uint8_t(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(uint8_t(c)) || c == '_'))
            return false;
    return true;
}

// Turns a row spec into row numbers in the order written, keeping duplicates. "02-58/8" gives 2,
// 10, 18 and so on up to 58, and "02,20,34" gives 2, 20 and 34. Every row must be below
// RowsPerPattern.
std::vector<int> rowSpec(const Parser& p, const std::string& spec)
{
    std::vector<int> rows;
    std::stringstream list(spec);
    std::string part;
    while (std::getline(list, part, ',')) {
        size_t dash = part.find('-');
        if (dash == std::string::npos) {
            rows.push_back(int(p.integer(part, 0, RowsPerPattern - 1, "row")));
            continue;
        }
        size_t slash = part.find('/', dash);
        if (slash == std::string::npos)
            p.fail("a row range needs a step, as in 02-58/8");
        int first = int(p.integer(part.substr(0, dash), 0, RowsPerPattern - 1, "row"));
        int last = int(p.integer(part.substr(dash + 1, slash - dash - 1), 0, RowsPerPattern - 1, "row"));
        int step = int(p.integer(part.substr(slash + 1), 1, RowsPerPattern, "row step"));
        if (last < first)
            p.fail("row range " + part + " runs backwards");
        // The last row is included only when the step lands on it: "00-10/4" gives 0, 4 and 8.
        for (int r = first; r <= last; r += step)
            rows.push_back(r);
    }
    if (rows.empty())
        p.fail("empty row list");
    return rows;
}

// Builds one event from the five fields starting at w[at], with ".." fields stored as 0. Refusing
// instrument 00 and volume 00 keeps 0 meaning an empty field in the built event.
Event eventFrom(const Parser& p, const std::vector<std::string>& w, size_t at)
{
    if (w.size() != at + 5)
        p.fail("a row needs note, instrument, volume, command and parameter (5 fields), got " +
               std::to_string(w.size() - at));
    Event e;
    int note = parseNote(w[at]);
    if (note < 0)
        p.fail("bad note '" + w[at] + "'");
    int ins = p.hexByte(w[at + 1], "instrument");
    int vol = p.hexByte(w[at + 2], "volume");
    int cmd = p.hexByte(w[at + 3], "command");
    int par = p.hexByte(w[at + 4], "parameter");
    if (ins == 0)
        p.fail("instrument 00 is not an instrument; write '..' for none");
    if (vol == 0)
        p.fail("volume byte 00 does nothing; write '..' for none");
    // Only volume bytes 10..50, C0..CF and F0..FF are accepted.
    if (vol > 0 && !((vol >= 0x10 && vol <= 0x50) || (vol >= 0xC0 && vol <= 0xCF) || vol >= 0xF0))
        p.fail("volume byte " + w[at + 2] + " has no meaning for the player");
    // The command and its parameter must both be given or both be "..".
    if ((cmd < 0) != (par < 0))
        p.fail("a command needs its parameter and a parameter its command");
    if (cmd >= 0x34)
        p.fail("command " + w[at + 3] + " is not played (commands stop at 33)");
    e.note = uint8_t(note);
    e.instrument = uint8_t(ins < 0 ? 0 : ins);
    e.volume = uint8_t(vol < 0 ? 0 : vol);
    e.command = uint8_t(cmd < 0 ? 0 : cmd);
    e.parameter = uint8_t(par < 0 ? 0 : par);
    // A command 00 with parameter 00 is no command; the module cannot tell it apart.
    e.used = e.note || e.instrument || e.volume || e.command || e.parameter;
    return e;
}

// Replaces env's points with the line's values. Every point but the last is VALUE,TICKS, where
// TICKS is the segment to the next point, and the last is a bare VALUE. "volenv 64,10 32,20 0"
// gives 64, 32 and 0 joined by 10- and 20-tick segments.
void envelopePoints(const Parser& p, const std::vector<std::string>& w, Envelope& env, int maxLength)
{
    // Clearing first makes a repeated volenv or panenv line replace the earlier one.
    env.points.clear();
    if (w.size() < 2)
        p.fail("an envelope needs at least one point");
    if (w.size() - 1 > size_t(EnvelopePointsMax))
        p.fail("an envelope has at most 12 points");
    for (size_t i = 1; i < w.size(); ++i) {
        const std::string& t = w[i];
        size_t comma = t.find(',');
        bool last = i + 1 == w.size();
        EnvelopePoint pt;
        if (last) {
            if (comma != std::string::npos)
                p.fail("the last envelope point has no length: write its value alone");
            pt.value = uint16_t(p.integer(t, 0, 64, "envelope value"));
        } else {
            if (comma == std::string::npos)
                p.fail("envelope point '" + t + "' needs VALUE,TICKS");
            pt.value = uint16_t(p.integer(t.substr(0, comma), 0, 64, "envelope value"));
            pt.length = uint16_t(p.integer(t.substr(comma + 1), 1, maxLength, "envelope segment length"));
        }
        env.points.push_back(pt);
    }
}

// Checks a sustain or loop index against the points already given, so those lines must come after
// their volenv or panenv line.
int pointIndex(const Parser& p, const Envelope& env, const std::string& t, const char* what)
{
    if (env.points.empty())
        p.fail(std::string(what) + " before its envelope");
    return int(p.integer(t, 0, long(env.points.size()) - 1, what));
}

}  // namespace

// Maps a note name to its number: "..." is 0 and "===" is 97. A name like "C#4" is octave*12 +
// semitone + 1, here 4*12 + 1 + 1 = 50, so "C-0" gives 1 and "B-7" gives 96. Anything else gives
// -1.
int parseNote(const std::string& t)
{
    if (t == "...")
        return 0;
    if (t == "===")
        return 97;
    if (t.size() != 3)
        return -1;
    static const char* names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    int semitone = -1;
    for (int i = 0; i < 12; ++i)
        if (t[0] == names[2 * i] && t[1] == names[2 * i + 1])
            semitone = i;
    if (semitone < 0 || t[2] < '0' || t[2] > '7')
        return -1;
    return (t[2] - '0') * 12 + semitone + 1;
}

// Inverse of parseNote for 0, 97 and 1..96. For 50, n = 49, the semitone is 49 % 12 = 1 ("C#") and
// the octave is 49 / 12 = 4, giving "C#4".
std::string noteName(int note)
{
    if (note == 0)
        return "...";
    if (note == 97)
        return "===";
    static const char* names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    int n = note - 1;
    return std::string{names[2 * (n % 12)], names[2 * (n % 12) + 1], char('0' + n / 12)};
}

// Reads the source line by line as a small state machine. Top-level keywords set song fields or
// open an instrument, track or pattern block, and other lines go to the open block. Lookups see
// only what is already read, so tracks come before the patterns that use them. Whole-song checks
// run after the last line.
Song parseSong(const std::string& text, const std::string& fileName)
{
    Song song;
    song.file = fileName;
    Parser p;
    p.file = fileName;
    enum class Block { None, Instrument, Track, Pattern } block = Block::None;
    Instrument* ins = nullptr;
    Track* track = nullptr;
    Pattern* pat = nullptr;
    // Source line of each order entry, parallel to song.orders, so an undefined pattern is
    // reported where its order was written.
    std::vector<int> orderLines;
    bool sawSynth = false;

    // An instrument block ends at the next top-level keyword or at the end of the text, and must
    // have had a synth line by then. ins still points at it, since this check runs before the next
    // instrument statement resizes the vector.
    auto endInstrument = [&] {
        if (block == Block::Instrument && !sawSynth)
            throw SourceError{fileName + ":" + std::to_string(ins->line) + ": instrument has no synth line"};
    };

    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        ++p.line;
        std::vector<std::string> w = words(raw);
        if (w.empty())
            continue;
        const std::string& k = w[0];
        // n counts the keyword too, so need(2) means exactly one value.
        auto need = [&](size_t n) {
            if (w.size() != n)
                p.fail("'" + k + "' takes " + std::to_string(n - 1) + " value(s)");
        };

        // These keywords always close the open block, even inside a track or pattern.
        if (k == "speed" || k == "tempo" || k == "restart" || k == "channels" || k == "periods" ||
            k == "order" || k == "instrument" || k == "track" || k == "pattern") {
            endInstrument();
            block = Block::None;
        }
        if (k == "speed") {
            need(2);
            song.speed = int(p.integer(w[1], 1, 255, "speed"));
        } else if (k == "tempo") {
            need(2);
            song.tempo = int(p.integer(w[1], 1, 255, "tempo"));
        } else if (k == "restart") {
            need(2);
            song.restart = int(p.integer(w[1], 0, 255, "restart position"));
        } else if (k == "channels") {
            need(2);
            song.channels = int(p.integer(w[1], 1, MaxChannels, "channel count"));
        } else if (k == "periods") {
            need(3);
            song.minPeriod = int(p.integer(w[1], -32768, 32767, "minimum period"));
            song.maxPeriod = int(p.integer(w[2], -32768, 32767, "maximum period"));
        } else if (k == "order") {
            if (w.size() < 2)
                p.fail("'order' needs at least one pattern number");
            for (size_t i = 1; i < w.size(); ++i) {
                // Each order line appends, so several lines build one list of at most 256 entries.
                if (song.orders.size() >= 256)
                    p.fail("more than 256 orders");
                song.orders.push_back(int(p.integer(w[i], 0, 255, "pattern number")));
                orderLines.push_back(p.line);
            }
        } else if (k == "instrument") {
            if (w.size() != 3)
                p.fail("'instrument' takes a number and a name");
            // Instruments may be written in any order. Number n is stored at index n - 1, the
            // vector grows to the highest number, and gaps are caught after parsing.
            int n = int(p.integer(w[1], 1, 128, "instrument number"));
            if (size_t(n) > song.instruments.size())
                song.instruments.resize(size_t(n));
            ins = &song.instruments[size_t(n - 1)];
            if (ins->defined)
                p.fail("instrument " + w[1] + " is defined twice");
            ins->defined = true;
            ins->line = p.line;
            ins->name = w[2];
            block = Block::Instrument;
            sawSynth = false;
        } else if (k == "track") {
            need(2);
            if (!isName(w[1]))
                p.fail("bad track name '" + w[1] + "'");
            if (song.tracks.count(w[1]))
                p.fail("track '" + w[1] + "' is defined twice");
            // The track is created here and filled by the row lines that follow.
            track = &song.tracks[w[1]];
            track->line = p.line;
            block = Block::Track;
        } else if (k == "pattern") {
            if (w.size() < 2 || w.size() > 3)
                p.fail("'pattern' takes a number and an optional label");
            int n = int(p.integer(w[1], 0, 255, "pattern number"));
            if (size_t(n) >= song.patterns.size())
                song.patterns.resize(size_t(n + 1));
            // The pointer is taken after the resize, which can move the vector's elements.
            pat = &song.patterns[size_t(n)];
            if (pat->defined)
                p.fail("pattern " + w[1] + " is defined twice");
            pat->defined = true;
            pat->line = p.line;
            // Each pattern gets the channel count in force when its statement is read, with
            // RowsPerPattern empty events per channel.
            pat->channels.assign(size_t(song.channels), std::vector<Event>(RowsPerPattern));
            block = Block::Pattern;
        } else if (block == Block::Instrument) {
            if (k == "synth") {
                need(2);
                ins->synth = w[1];
                sawSynth = true;
            } else if (k == "volume") {
                need(2);
                ins->volume = uint8_t(p.integer(w[1], 0, 64, "volume"));
            } else if (k == "panning") {
                need(2);
                ins->panning = uint8_t(p.integer(w[1], 0, 255, "panning"));
            } else if (k == "fadeout") {
                need(2);
                ins->fadeOut = uint16_t(p.integer(w[1], 0, 65535, "fade-out"));
            } else if (k == "volenv") {
                envelopePoints(p, w, ins->volumeEnvelope, 32767);
            } else if (k == "panenv") {
                envelopePoints(p, w, ins->panningEnvelope, 127);
            } else if (k == "volsustain" || k == "pansustain") {
                need(2);
                Envelope& env = k == "volsustain" ? ins->volumeEnvelope : ins->panningEnvelope;
                env.sustain = uint8_t(pointIndex(p, env, w[1], "sustain point"));
            } else if (k == "volloop" || k == "panloop") {
                need(3);
                Envelope& env = k == "volloop" ? ins->volumeEnvelope : ins->panningEnvelope;
                int a = pointIndex(p, env, w[1], "loop start");
                int b = pointIndex(p, env, w[2], "loop end");
                if (b < a)
                    p.fail("envelope loop ends before it starts");
                env.loopStart = uint8_t(a);
                env.loopEnd = uint8_t(b);
            } else {
                need(2);
                if (!isName(k))
                    p.fail("unknown instrument setting '" + k + "'");
                if (ins->params.count(k))
                    p.fail("parameter '" + k + "' is given twice");
                int note = parseNote(w[1]);
                // A value that reads as a note from C-0 to B-7 is stored as its note number, so
                // "A-4" becomes 4*12 + 9 + 1 = 58. Anything else must parse as a real.
                ins->params[k] = note > 0 && note <= 96 ? double(note) : p.real(w[1], k.c_str());
                ins->paramLines[k] = p.line;
            }
        } else if (block == Block::Track) {
            // Row lines start with a digit. A later line overwrites earlier ones on the same rows,
            // and an all-".." line overwrites them with an unused event.
            if (!std::isdigit(uint8_t(k[0])))
                p.fail("expected a row line (ROWS NOTE INS VOL CMD PAR) in track, got '" + k + "'");
            std::vector<int> rows = rowSpec(p, k);
            Event e = eventFrom(p, w, 1);
            for (int r : rows)
                track->rows[size_t(r)] = e;
        } else if (block == Block::Pattern) {
            if (k == "like") {
                need(2);
                int src = int(p.integer(w[1], 0, 255, "pattern number"));
                // A copy is refused from a pattern not read yet and from the pattern itself, found
                // by its index in the vector.
                if (size_t(src) >= song.patterns.size() || !song.patterns[size_t(src)].defined || src == int(pat - song.patterns.data()))
                    p.fail("pattern " + w[1] + " is not defined above");
                // Copies every channel; later ch lines can then replace channels one at a time.
                pat->channels = song.patterns[size_t(src)].channels;
            } else if (k == "ch") {
                if (w.size() < 3)
                    p.fail("'ch' takes a channel and tracks (or '-' to clear)");
                int c = int(p.integer(w[1], 0, song.channels - 1, "channel"));
                std::vector<Event>& dst = pat->channels[size_t(c)];
                // Each ch line first clears its channel, then lays its tracks over it in order. A
                // later track's used rows replace earlier ones, and its unused rows leave them
                // alone.
                dst.assign(RowsPerPattern, Event{});
                if (w.size() == 3 && w[2] == "-")
                    continue;
                for (size_t i = 2; i < w.size(); ++i) {
                    std::string name = w[i];
                    int transpose = 0;
                    // The transposition follows the first '+' or '-', as in "bass+12" or "bass-5".
                    size_t sign = name.find_first_of("+-");
                    if (sign != std::string::npos) {
                        transpose = int(p.integer(name.substr(sign + 1), 0, 95, "transposition"));
                        if (name[sign] == '-')
                            transpose = -transpose;
                        name = name.substr(0, sign);
                    }
                    auto it = song.tracks.find(name);
                    if (it == song.tracks.end())
                        p.fail("unknown track '" + name + "'");
                    for (int r = 0; r < RowsPerPattern; ++r) {
                        Event e = it->second.rows[size_t(r)];
                        if (!e.used)
                            continue;
                        // Only notes 1..96 move. Empty notes and 97 stay as they are, and a note
                        // pushed outside 1..96 is an error.
                        if (e.note >= 1 && e.note <= 96) {
                            int n = e.note + transpose;
                            if (n < 1 || n > 96)
                                p.fail("track '" + name + "' row " + std::to_string(r) +
                                       " transposed out of the note range");
                            e.note = uint8_t(n);
                        }
                        dst[size_t(r)] = e;
                    }
                }
            } else {
                p.fail("expected 'like' or 'ch' in pattern, got '" + k + "'");
            }
        } else {
            p.fail("unknown statement '" + k + "'");
        }
    }
    endInstrument();

    // Whole-song checks, reported at the line that made them fail.
    for (size_t i = 0; i < song.instruments.size(); ++i)
        if (!song.instruments[i].defined)
            throw SourceError{fileName + ":" + std::to_string(p.line) + ": instrument " + std::to_string(i + 1) +
                              " is missing (instruments are numbered from 1 without gaps)"};
    for (size_t i = 0; i < song.patterns.size(); ++i)
        if (!song.patterns[i].defined)
            throw SourceError{fileName + ":" + std::to_string(p.line) + ": pattern " + std::to_string(i) +
                              " is missing (patterns are numbered from 0 without gaps)"};
    if (song.orders.empty())
        throw SourceError{fileName + ":" + std::to_string(p.line) + ": the song has no order list"};
    // Gaps were refused above, so any order below the pattern count plays a defined pattern.
    for (size_t i = 0; i < song.orders.size(); ++i)
        if (size_t(song.orders[i]) >= song.patterns.size())
            throw SourceError{fileName + ":" + std::to_string(orderLines[i]) + ": order " + std::to_string(i) +
                              " plays pattern " + std::to_string(song.orders[i]) + ", which is not defined"};
    if (size_t(song.restart) >= song.orders.size())
        throw SourceError{fileName + ":" + std::to_string(p.line) + ": restart position is past the order list"};
    // Instrument bytes 0 and FF are not checked. Any other must not exceed the instrument count,
    // and the error names the pattern's statement line.
    for (const Pattern& pt : song.patterns)
        for (const auto& ch : pt.channels)
            for (int r = 0; r < RowsPerPattern; ++r) {
                int ins = ch[size_t(r)].instrument;
                if (ins != 0 && ins != 0xFF && size_t(ins) > song.instruments.size())
                    throw SourceError{fileName + ":" + std::to_string(pt.line) + ": row " + std::to_string(r) +
                                      " uses instrument " + std::to_string(ins) + ", which is not defined"};
            }
    return song;
}

// Loads the whole file as text and parses it, using path as the file name in messages. An
// unreadable file throws SourceError, just like a parse error.
Song readSong(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw SourceError{path + ": cannot read the file"};
    std::stringstream text;
    text << in.rdbuf();
    return parseSong(text.str(), path);
}

}
