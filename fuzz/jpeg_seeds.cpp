// Writes the seed corpus of the jpeg_pieces target (see make_jpeg_seeds.sh):
// small streams of each form the decoder meets (baseline gray and colour,
// subsampled, restart intervals, progressive, arithmetic-coded), a cut
// stream, and a tiny stream whose header claims a huge image, each after
// the target's three bytes of stride adjustment, band height and
// component limit.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vs/support/JpegForms.h"

namespace {

struct Seed {
    const char* name;
    qortest::StreamForm form;
    unsigned char adjust, band, limit; // the target's header bytes
};

std::vector<unsigned char> seed(unsigned char adjust, unsigned char band, unsigned char limit,
                                const std::vector<unsigned char>& stream)
{
    std::vector<unsigned char> bytes = {adjust, band, limit};
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

std::vector<unsigned char> encode(const Seed& s)
{
    const qortest::StreamForm& f = s.form;
    std::vector<unsigned char> line(static_cast<std::size_t>(f.width) * f.components);
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<unsigned char>((i * 13) ^ (i >> 2));
    return seed(s.adjust, s.band, s.limit, qortest::RepeatedLineJpeg(f, line.data()));
}

void save(const std::string& dir, const char* name, const std::vector<unsigned char>& bytes)
{
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Header bytes: adjust 4 is an exact stride, 5 one byte over, 2 two
    // short; limit 0 allows gray only, 2 colour.
    const Seed seeds[] = {
        {"gray_baseline", {33, 17, 1, false, false}, 4, 5, 0},
        {"gray_odd_stride", {31, 9, 1, false, false}, 5, 1, 0},
        {"gray_short_stride", {24, 8, 1, false, false}, 2, 8, 0},
        {"colour_subsampled", {40, 24, 3, false, false}, 4, 16, 2},
        {"colour_restarts", {48, 40, 3, false, false, 1}, 7, 3, 2},
        {"colour_progressive", {37, 21, 3, true, false}, 4, 2, 2},
        {"gray_arithmetic", {29, 13, 1, false, true}, 4, 4, 0},
        {"colour_arith_progressive", {16, 16, 3, true, true}, 6, 7, 2},
    };
    for (const Seed& s : seeds)
        save(argv[1], s.name, encode(s));
    std::vector<unsigned char> cut = encode(seeds[3]);
    cut.resize(cut.size() / 2);
    save(argv[1], "colour_cut", cut);
    const std::vector<unsigned char> huge = qortest::HostileJpeg();
    if (huge.empty()) {
        std::fprintf(stderr, "no huge-claim stream\n");
        return 1;
    }
    save(argv[1], "huge_claim", seed(4, 9, 2, huge));
    return 0;
}
