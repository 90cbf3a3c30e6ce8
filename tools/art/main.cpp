// makeart OUTDIR [PREVIEWDIR]: writes faces.bin, image1.bin, image2.bin and
// pictures.bin into OUTDIR, and enlarged grey previews into PREVIEWDIR.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/art/canvas.h"
#include "tools/art/city.h"
#include "tools/art/faces.h"
#include "tools/art/pictures.h"

namespace {

// Succeeds only when every byte was written and the close succeeded; the file is closed even after
// a short write.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0 && n == bytes.size();
}

// The pictures as the show draws them: values x 4, blown up four times with
// bilinear steps, one below the other.
bool previewPictures(const std::string& path, const std::vector<uint8_t>& pictures)
{
    // One sample row and column are lost because each output cell interpolates between sample cx
    // and cx + 1, which must exist.
    const int w = (PictureW - 1) * 4, h = (PictureH - 1) * 4;
    std::vector<uint8_t> frame(size_t(w) * size_t(h) * PictureTotal);
    for (int n = 0; n < PictureTotal; n++) {
        const uint8_t* p = pictures.data() + size_t(n) * PictureW * PictureH;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int cx = x / 4, cy = y / 4, j = x % 4, k = y % 4;
                int tl = p[cy * PictureW + cx] * 4, tr = p[cy * PictureW + cx + 1] * 4;
                int bl = p[(cy + 1) * PictureW + cx] * 4, br = p[(cy + 1) * PictureW + cx + 1] * 4;
                // The weights sum to 16, so j = k = 0 returns tl exactly and j = 2, k = 0 returns
                // the mean of tl and tr.
                int v = ((4 - k) * (4 - j) * tl + (4 - k) * j * tr + k * (4 - j) * bl + k * j * br) / 16;
                frame[(size_t(n) * h + size_t(y)) * size_t(w) + size_t(x)] = uint8_t(v);
            }
    }
    return writePreview(path, frame.data(), w, h * PictureTotal, 63, 1);
}

}   // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means bad usage and 1 means a failed write.
    if (argc < 2) {
        std::fprintf(stderr, "usage: makeart OUTDIR [PREVIEWDIR]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string preview = argc > 2 ? argv[2] : "";
    // Each step is chained with &&, so after the first failure the later writes are skipped,
    // although every image is still built.
    bool ok = true;

    std::vector<uint8_t> faces = buildFaces();
    ok = ok && writeFile(out + "/faces.bin", faces);
    if (!preview.empty())
        ok = ok && writePreview(preview + "/faces.pgm", faces.data(), FaceImageWidth,
                                FaceImageHeight * FaceImageCount, FaceMaxLevel, 2);

    std::vector<uint8_t> image1 = buildImage1();
    ok = ok && writeFile(out + "/image1.bin", image1);
    if (!preview.empty())
        ok = ok && writePreview(preview + "/image1.pgm", image1.data(), FullWidth, FullHeight, 63, 4);

    std::vector<uint8_t> image2 = buildImage2();
    ok = ok && writeFile(out + "/image2.bin", image2);
    if (!preview.empty())
        ok = ok && writePreview(preview + "/image2.pgm", image2.data(), FullWidth, FullHeight, 63, 4);

    std::vector<uint8_t> pictures = buildPictures();
    ok = ok && writeFile(out + "/pictures.bin", pictures);
    if (!preview.empty())
        ok = ok && previewPictures(preview + "/pictures.pgm", pictures);

    if (!ok) {
        std::fprintf(stderr, "makeart: cannot write the output files\n");
        return 1;
    }
    return 0;
}
