/*
 * Writes PNG pictures and WAV sound files. A PNG is built in memory: raw rows, each led by a
 * filter byte, are packed with zlib's compress2 and framed by the signature and chunks (IHDR,
 * optional PLTE and pHYs, IDAT, IEND), then written in one go. A WAV is streamed instead: wavOpen
 * writes a 44-byte header with blank sizes, wavWrite appends 16-bit stereo frames and counts them,
 * and wavClose patches both sizes, so the calls must come in that order.
 */
#include "platform/files.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {
// Appends big-endian, the byte order of every PNG number.
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, so it starts after the length just
    // written.
    uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    put32(out, uint32_t(crc));
}

void put16le(uint8_t* p, uint16_t x)
{
    p[0] = uint8_t(x);
    p[1] = uint8_t(x >> 8);
}

void put32le(uint8_t* p, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(x >> (8 * i));
}
}

namespace {
bool writePng(const std::string& path, uint32_t w, uint32_t h, uint8_t colourType, const std::vector<uint8_t>& raw,
              const std::vector<uint8_t>* palette, bool tallPixels, int level)
{
    // compressBound is the worst case; the buffer is cut to the packed size after compressing.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), level) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    // Bit depth 8, then compression, filter and interlace methods all 0.
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    if (palette)
        chunk(png, "PLTE", *palette);
    if (tallPixels) {
        std::vector<uint8_t> phys;
        put32(phys, 6);   // pixels per unit across
        put32(phys, 5);   // pixels per unit down: each pixel is 1.2 times taller than wide
        // Unit 0 means no physical unit: only the 6:5 aspect ratio is stated.
        phys.push_back(0);
        chunk(png, "pHYs", phys);
    }
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}
}

bool writeRgbPng(const std::string& path, const uint32_t* argb, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> raw;
    // One filter byte plus 3 bytes per pixel each row: 4 pixels wide gives 13 bytes a row.
    raw.reserve((3 * size_t(w) + 1) * h);
    for (size_t i = 0; i < size_t(w) * h; i++) {
        if (i % w == 0)
            raw.push_back(0);   // filter: none
        // Alpha in the top byte is dropped; red is bits 16 to 23.
        raw.push_back(uint8_t(argb[i] >> 16));
        raw.push_back(uint8_t(argb[i] >> 8));
        raw.push_back(uint8_t(argb[i]));
    }
    // Large pictures: the default level packs nearly as well, several times faster.
    return writePng(path, w, h, 2, raw, nullptr, false, Z_DEFAULT_COMPRESSION);
}

bool writeFramePng(const std::string& path, const uint8_t* frame, const uint8_t* palette6)
{
    const uint32_t w = 320, h = 200;
    std::vector<uint8_t> raw;
    raw.reserve((w + 1) * h);
    for (uint32_t y = 0; y < h; y++) {
        raw.push_back(0);   // filter: none
        raw.insert(raw.end(), frame + y * w, frame + (y + 1) * w);
    }
    // 256 palette entries of 3 bytes, each 6-bit value widened to 8 bits.
    std::vector<uint8_t> plte(768);
    for (int i = 0; i < 768; i++)
        plte[i] = dacTo8Bit(palette6[i]);
    return writePng(path, w, h, 3, raw, &plte, true, 9);
}

bool wavOpen(WavWriter& w, const std::string& path, uint32_t rate)
{
    w.file = std::fopen(path.c_str(), "wb");
    w.frames = 0;
    if (!w.file)
        return false;
    // The RIFF size at bytes 4 to 7 and the data size at 40 to 43 stay zero until wavClose.
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    put32le(header + 16, 16);
    put16le(header + 20, 1);   // PCM
    put16le(header + 22, 2);
    put32le(header + 24, rate);
    // Byte rate and block align follow from 2 channels of 2 bytes: 4 bytes per frame.
    put32le(header + 28, rate * 4);
    put16le(header + 32, 4);
    put16le(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    return std::fwrite(header, 1, 44, w.file) == 44;
}

bool wavWrite(WavWriter& w, const float* stereo, uint32_t frames)
{
    if (!w.file)
        return false;
    std::vector<uint8_t> bytes(size_t(frames) * 4);
    for (uint32_t i = 0; i < frames * 2; i++)
        put16le(&bytes[i * 2], uint16_t(sampleTo16(stereo[i])));
    w.frames += frames;
    return std::fwrite(bytes.data(), 1, bytes.size(), w.file) == bytes.size();
}

bool wavClose(WavWriter& w)
{
    if (!w.file)
        return false;
    uint64_t data = w.frames * 4;
    uint8_t size[4];
    // The RIFF size counts everything after its own 8 bytes: 1000 frames give 4000 data bytes and
    // 4036 here; larger sizes are held at the 32-bit limit.
    put32le(size, uint32_t(data > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFull : data + 36));
    std::fseek(w.file, 4, SEEK_SET);
    std::fwrite(size, 1, 4, w.file);
    put32le(size, uint32_t(data > 0xFFFFFFFFull ? 0xFFFFFFFFull : data));
    std::fseek(w.file, 40, SEEK_SET);
    std::fwrite(size, 1, 4, w.file);
    // The patch writes are checked together through the stream's error flag.
    bool ok = !std::ferror(w.file);
    ok = std::fclose(w.file) == 0 && ok;
    w.file = nullptr;
    return ok;
}
