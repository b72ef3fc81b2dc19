// JPEG compression of image objects and the decoding wrapper's handling of
// sound and damaged streams.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QorIp/core/QorLogger.h"
#include "support/BareJpeg.h"
#include "support/TempRoot.h"
#include "vs/support/JpegForms.h"
#include "vs/Image/Img.h"
#include "vs/Image/ImgJpg.h"
#include "vs/Image/JpegCodec.h"

// A namespace of the file's own: it builds in one unit with other tests.
namespace jpeg_test {

using Qor::QorLogger;
using Qor::tagIMAGEINFO;
using Qor::LLiPm::CImg;
using Qor::LLiPm::CImgJpg;
using Qor::LLiPm::ImgFailAllocationForTest;
using qortest::BareDecode;
using qortest::BareEncode;
using qortest::BareImage;

namespace {

// Refers to the live record. A conversion changes what it shows, so tests comparing before and
// after copy the record or the bytes first.
const tagIMAGEINFO& Info(const CImg& img) { return *static_cast<const tagIMAGEINFO*>(img); }

// Smooth gradient: sample c of pixel (x, y).
unsigned char Gradient(long x, long y, long c) { return static_cast<unsigned char>((x * 2 + y + c * 30) & 0xFF); }

// A pixel-order image of 8-bit samples with sync padded by pad bytes.
void MakeGradient(CImg& img, long width, long height, long spp, long pad)
{
    // A 64 pixel colour line with 5 bytes of padding has a sync of 197.
    long sync = width * spp + pad;
    // An ASSERT in a helper leaves only the helper; the calling test goes on with whatever image
    // it has.
    ASSERT_TRUE(img.createImg(width, height, sync, 8, spp, 0, 300, 150));
    tagIMAGEINFO* info = img;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            for (long c = 0; c < spp; ++c)
                info->lpImage[y * sync + x * spp + c] = Gradient(x, y, c);
}

// A linear congruential generator with a fixed start, so the noise is the same on every run. The
// upper half is returned because the low bits of such a generator repeat after short periods.
unsigned Lcg(unsigned& state)
{
    state = state * 1103515245u + 12345u;
    return state >> 16;
}

// Noise hardly compresses, which is how the tests get a stream longer than the raw pixels.
void MakeNoise(CImg& img, long width, long height, long spp)
{
    ASSERT_TRUE(img.createImg(width, height, 8, spp, 0));
    tagIMAGEINFO* info = img;
    unsigned state = 7;
    for (unsigned long i = 0; i < info->tImageSize; ++i)
        info->lpImage[i] = static_cast<unsigned char>(Lcg(state));
}

// Copies the buffer out, so the result stays valid after the image is changed or emptied.
std::vector<unsigned char> Bytes(const CImg& img)
{
    const tagIMAGEINFO& i = Info(img);
    return std::vector<unsigned char>(i.lpImage, i.lpImage + i.tImageSize);
}

// A JPEG stream starts with the marker FF D8 and ends with FF D9, so a cut stream or one with
// spare bytes behind it fails. The length is tested first because the size is unsigned, and size -
// 2 would wrap round on an empty image.
bool IsWholeJpeg(const CImg& img)
{
    const tagIMAGEINFO& i = Info(img);
    return i.tImageSize >= 4 && i.lpImage[0] == 0xFF && i.lpImage[1] == 0xD8 && i.lpImage[i.tImageSize - 2] == 0xFF &&
           i.lpImage[i.tImageSize - 1] == 0xD9;
}

// Resets the two pieces of state that outlive a test: the armed allocation failure and the global
// logger.
class JpegTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        ImgFailAllocationForTest(0);
        // Runs after every test, also where no logger was created or the test has already released
        // it, so the release has to tolerate both.
        QorLogger::releaseGlobalLogger();
    }
};

} // namespace

// Compresses a raw image, decodes the stream with the plain library and compares the pixels. The
// largest gradient value is 63 x 2 + 47 + 2 x 30 = 233, so it never wraps at 256 and has no sharp
// edge to spoil the compression.
TEST_F(JpegTest, GradientsSurviveARoundTrip)
{
    for (long spp : {1L, 3L}) {
        CImg img;
        // The 5 bytes of padding make lines of 69 or 197 bytes. A compressor that stepped by the
        // width instead of the sync would shear the picture.
        MakeGradient(img, 64, 48, spp, 5);
        // The conversion replaces the pixels in img, so the originals are kept here for the
        // comparison.
        const CImg raw(img);
        ASSERT_TRUE(img.convertToJpg(90)) << spp;
        const tagIMAGEINFO& j = Info(img);
        EXPECT_EQ(3u, j.ulRGBOrder);
        EXPECT_EQ(64, j.lWidth);
        EXPECT_EQ(48, j.lHeight);
        EXPECT_EQ(8, j.lBps);
        EXPECT_EQ(spp, j.lSpp);
        EXPECT_LT(j.tImageSize, Info(raw).tImageSize);
        ASSERT_TRUE(IsWholeJpeg(img));

        BareImage out;
        BareDecode(j.lpImage, j.tImageSize, out);
        ASSERT_EQ(64, out.width);
        ASSERT_EQ(48, out.height);
        ASSERT_EQ(spp, out.components);
        EXPECT_EQ(1, out.density_unit); // dots per inch
        EXPECT_EQ(300, out.x_density);
        EXPECT_EQ(150, out.y_density);
        int worst = 0;
        // Decoded lines are packed, 64 x spp bytes each, while raw lines are a sync apart, so the
        // two sides are indexed differently.
        for (long y = 0; y < 48; ++y)
            for (long x = 0; x < 64 * spp; ++x)
                worst = std::max(worst,
                                 std::abs(out.pixels[y * 64 * spp + x] - Info(raw).lpImage[y * Info(raw).lSync + x]));
        // JPEG is lossy, so the test bounds the largest error of a single sample instead of asking
        // for equality.
        EXPECT_LE(worst, 12) << "samples per pixel " << spp;
    }
}

TEST_F(JpegTest, StreamLongerThanTheRawImageIsKeptWhole)
{
    CImg img;
    MakeNoise(img, 8, 8, 3); // 192 raw bytes; its JPEG is larger
    ASSERT_TRUE(CImgJpg::Compress(img, 100));
    // The first output buffer has only the raw size, so a longer result shows that the stream was
    // not cut to fit it.
    EXPECT_GT(Info(img).tImageSize, 192u);
    ASSERT_TRUE(IsWholeJpeg(img));
    BareImage out;
    BareDecode(Info(img).lpImage, Info(img).tImageSize, out);
    EXPECT_EQ(8, out.width);
    EXPECT_EQ(8, out.height);
}

TEST_F(JpegTest, WithoutItsOwnBufferTheCodecsBufferIsTaken)
{
    CImg img;
    MakeGradient(img, 64, 48, 3, 0);
    ImgFailAllocationForTest(1); // the output buffer of the raw size
    // The first allocation fails, yet the call succeeds, since the codec can provide its own
    // output memory.
    ASSERT_TRUE(CImgJpg::Compress(img, 80));
    ASSERT_TRUE(IsWholeJpeg(img));
}

TEST_F(JpegTest, FailedKeepOfALongStreamLeavesTheImage)
{
    CImg img;
    // 64 raw bytes, less than the tables of a JPEG stream alone take, so the second allocation is
    // sure to be reached.
    MakeNoise(img, 8, 8, 1);
    const std::vector<unsigned char> before = Bytes(img);
    ImgFailAllocationForTest(2); // the buffer that would take the long stream
    EXPECT_FALSE(CImgJpg::Compress(img, 100));
    // The raw image may be given up only once the stream is safely stored, so order and pixels are
    // still the old ones.
    EXPECT_EQ(0u, Info(img).ulRGBOrder);
    EXPECT_EQ(before, Bytes(img));
}

TEST_F(JpegTest, JpegImageIsReturnedUnchanged)
{
    CImg img;
    ASSERT_TRUE(img.createJpg(100, 8, 3, 300, 300, 50));
    // The saved record includes the buffer pointer, so the comparison also shows that the image
    // still points at the same buffer.
    const tagIMAGEINFO before = Info(img);
    EXPECT_TRUE(img.convertToJpg(75));
    EXPECT_EQ(0, std::memcmp(&before, &Info(img), sizeof before));
}

TEST_F(JpegTest, ImagesJpegCannotHoldAreRefusedUnchanged)
{
    struct Case {
        const char* what;
        long bps, spp;
        unsigned long order;
    } cases[] = {
        {"1-bit", 1, 1, 0},     {"4-bit", 4, 1, 0},         {"16-bit gray", 16, 1, 0}, {"16-bit colour", 16, 3, 0},
        {"2 samples", 8, 2, 0}, {"planar colour", 8, 3, 1}, {"planar gray", 8, 1, 1},
    };
    for (const Case& c : cases) {
        CImg img;
        // The width of 33 does not fill whole bytes at low depths: a line takes 5 bytes at 1 bit
        // and 17 at 4 bits.
        ASSERT_TRUE(img.createImg(33, 9, c.bps, c.spp, c.order)) << c.what;
        tagIMAGEINFO* info = img;
        for (unsigned long i = 0; i < info->tImageSize; ++i)
            info->lpImage[i] = static_cast<unsigned char>(i);
        // Both are needed: the record shows that geometry and buffer pointer stayed, the bytes
        // that the pixels were not altered in place.
        const tagIMAGEINFO record = *info;
        const std::vector<unsigned char> before = Bytes(img);
        EXPECT_FALSE(img.convertToJpg(75)) << c.what;
        EXPECT_EQ(0, std::memcmp(&record, &Info(img), sizeof record)) << c.what;
        EXPECT_EQ(before, Bytes(img)) << c.what;
    }
    CImg empty;
    EXPECT_FALSE(empty.convertToJpg(75));
    EXPECT_TRUE(empty.isNull());
}

// Follows an error inside the codec out to the caller: false is returned, the image stays as it
// was, and the codec's message is logged once.
TEST_F(JpegTest, CodecFailureIsLoggedAndLeavesTheImage)
{
    // The logger gets only a bare file name; its output is read back from the tmp directory under
    // this temporary root.
    qortest::TempRoot root;
    qortest::Touch(root("/tmp/LLiPm.log"));
    ASSERT_NE(nullptr, QorLogger::createGlobalLogger("LLiPm.log"));
    CImg img;
    ASSERT_TRUE(img.createImg(70000, 2, 8, 1, 0)); // wider than JPEG allows
    const tagIMAGEINFO record = Info(img);
    EXPECT_FALSE(CImgJpg::Compress(img, 75));
    EXPECT_EQ(0, std::memcmp(&record, &Info(img), sizeof record));
    QorLogger::releaseGlobalLogger();
    // The text of the last error is still available after the failed call, and the log line must
    // quote it exactly.
    const std::string message = getLastErrorMsg();
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(std::vector<std::string>{"Compress initJpegCompress() '" + message + "'"},
              qortest::ReadLines(root("/tmp/LLiPm.log")));
}

TEST(JpegCodec, ShortSourceLinesAreRefusedBeforeReading)
{
    std::vector<unsigned char> pixels(16 * 4);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    jmp_buf jb;
    // The error manager is attached before any other codec call, and it and the jump buffer have
    // to live as long as the codec object that uses them.
    ASSERT_EQ(&jb, createErrorMgr(&cinfo, &err, &jb));
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(0, initJpegCompress(&cinfo, &out, &size, 75, 16, 4, 1, 300, 300));
    // A stride of 15 for 16 gray samples would make the last line's read end beyond its data, so
    // the call must fail without touching the pixels.
    EXPECT_EQ(-1, compressToJpegFile(&cinfo, 15, 4, pixels.data())); // a line is 16 bytes
    // The output buffer came from the codec and belongs to the caller, also after a failed
    // compression. Freeing it is harmless if it was never set.
    std::free(out);
}

namespace {

// 99 marks a step that was not reached, which keeps it apart from the 0 and -1 the wrapper
// returns. A delivered count of -1 likewise means that no count was taken.
struct DecodeResult {
    int init = 99;
    int read = 99;
    int term = 99;
    long delivered = -1;
};

// Decodes through the wrapper as a caller does: a destination of exactly
// rows lines of width x components bytes (any write past it is an ASan
// report), reading lines lines.
DecodeResult WrapperDecode(const std::vector<unsigned char>& stream, long height, long width, long components,
                           long rows, long lines, std::vector<unsigned char>& dst)
{
    // The steps run in a fixed order, init, read, term, and the first failure ends the run,
    // leaving the later fields at their starting values.
    DecodeResult r;
    const long stride = width * components;
    // The 0xAA filling lets a test tell afterwards whether a refused read wrote anything.
    dst.assign(static_cast<std::size_t>(stride * rows), 0xAA);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jmp_buf jb;
    createDecompErrorMgr(&cinfo, &err, &jb);
    r.init = initJpegDecompress(&cinfo, stream.data(), stream.size(), height);
    if (r.init != 0)
        return r;
    // The number of lines asked for may exceed the rows of the destination, so here the announced
    // height has to stop the writing.
    r.read = decompressFromJpegFile(&cinfo, stride, lines, dst.data());
    if (r.read != 0)
        return r;
    // Taken before the decoder is shut down, while its line counter is still meaningful.
    r.delivered = static_cast<long>(cinfo.output_scanline);
    r.term = termJpegDecompress(&cinfo);
    return r;
}

std::vector<unsigned char> GradientStream(int width, int height, int components)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * components);
    // Here x counts samples, not pixels: with 3 components x = 7 is sample 1 of pixel 2.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * components; ++x)
            pixels[y * width * components + x] = Gradient(x / components, y, x % components);
    return BareEncode(pixels.data(), width, height, components, width * components, 85);
}

// Rewrites the frame header's line count and width.
std::vector<unsigned char> WithFrame(std::vector<unsigned char> s, int height, int width)
{
    // After the marker FF C0 come two length bytes and the precision, so the line count is at
    // offset 5 and the width at offset 7, high byte first. A width of 2000 is written as 7 and
    // 208. The stream is taken by value, so the caller's copy stays sound.
    for (std::size_t i = 0; i + 8 < s.size(); ++i) {
        if (s[i] == 0xFF && s[i + 1] == 0xC0) {
            s[i + 5] = static_cast<unsigned char>(height >> 8);
            s[i + 6] = static_cast<unsigned char>(height);
            s[i + 7] = static_cast<unsigned char>(width >> 8);
            s[i + 8] = static_cast<unsigned char>(width);
            return s;
        }
    }
    ADD_FAILURE() << "no frame header";
    return s;
}

// Offset of the first byte of entropy-coded data (after the scan header).
std::size_t ScanData(const std::vector<unsigned char>& s)
{
    // The two bytes after the marker FF DA give the header's length, counting themselves, so the
    // data begins that far from i + 2. A scan of one component has a length of 8 and its data
    // starts at i + 10.
    for (std::size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0xFF && s[i + 1] == 0xDA)
            return i + 2 + (s[i + 2] << 8 | s[i + 3]);
    ADD_FAILURE() << "no scan header";
    return s.size();
}

} // namespace

// Every stream is decoded into a destination of exactly the promised size. The wrapper may deliver
// fewer lines or fail with a message, but must not write past the end.
TEST(JpegCodec, DamagedStreamsNeverOverrunTheDestination)
{
    const std::vector<unsigned char> gray = GradientStream(64, 32, 1);
    const std::vector<unsigned char> colour = GradientStream(64, 32, 3);
    std::vector<unsigned char> garbage(600);
    unsigned state = 3;
    for (unsigned char& b : garbage)
        b = static_cast<unsigned char>(Lcg(state));
    const std::size_t data = ScanData(gray);
    // Makes sure there is enough compressed data for the cut and the scrambling below to damage
    // something.
    ASSERT_LT(data + 20, gray.size());
    const std::size_t half = data + (gray.size() - data) / 2;
    std::vector<unsigned char> scrambled = gray;
    // Only the compressed data is altered. The headers stay readable and the last two bytes, the
    // end marker, are left alone, so the damage shows up in the read and not in init.
    for (std::size_t i = data; i < scrambled.size() - 2; i += 7)
        scrambled[i] ^= 0x5A;

    struct Case {
        const char* what;
        std::vector<unsigned char> stream;
        long height, width, components, rows, lines;
        int init, read;    // expected results; 0 read means lines were decoded
        long delivered;    // -1: not checked
        bool lost = false; // the read fails after decoding: libjpeg warned of lost data
    };
    // Where lines are delivered, their count is the smallest of the announced height, the frame's
    // own height and the lines asked for: 16, 32, 32 gives 16, and 32, 8, 32 gives 8. An announced
    // height of -1 sets no limit. A width or component count that does not fit the stride passes
    // init and is refused by the read.
    const Case cases[] = {
        {"sound", gray, -1, 64, 1, 32, 32, 0, 0, 32},
        {"truncated", {gray.begin(), gray.begin() + half}, -1, 64, 1, 32, 32, 0, -1, -1, true},
        {"header cut", {gray.begin(), gray.begin() + data / 2}, -1, 64, 1, 32, 32, -1, 0, -1},
        {"garbage", garbage, -1, 64, 1, 32, 32, -1, 0, -1},
        {"empty", {}, -1, 64, 1, 32, 32, -1, 0, -1},
        {"scrambled data", scrambled, -1, 64, 1, 32, 32, 0, -1, -1, true},
        {"wider than the destination", gray, -1, 32, 1, 32, 32, 0, -1, -1},
        {"colour into gray", colour, -1, 64, 1, 32, 32, 0, -1, -1},
        {"frame wider than the data", WithFrame(gray, 32, 2000), -1, 64, 1, 32, 32, 0, -1, -1},
        {"more lines than announced", gray, 16, 64, 1, 16, 32, 0, 0, 16},
        {"fewer lines than announced", gray, 64, 64, 1, 64, 64, 0, 0, 32},
        {"frame claims 65000 lines", WithFrame(gray, 65000, 64), 32, 64, 1, 32, 32, 0, 0, 32},
        {"frame claims 8 lines", WithFrame(gray, 8, 64), 32, 64, 1, 32, 32, 0, 0, 8},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> dst;
        DecodeResult r = WrapperDecode(c.stream, c.height, c.width, c.components, c.rows, c.lines, dst);
        EXPECT_EQ(c.init, r.init) << c.what;
        // After a failed init there is no decoder to read from, so only the error message is
        // checked.
        if (c.init != 0) {
            EXPECT_STRNE("", getDcmpLastErrorMsg()) << c.what;
            continue;
        }
        EXPECT_EQ(c.read, r.read) << c.what;
        if (c.read != 0) {
            EXPECT_STRNE("", getDcmpLastErrorMsg()) << c.what;
            // A read refused for its geometry must leave the destination untouched. Streams with
            // lost data fail only after some decoding, so their lines may already hold pixels.
            if (!c.lost) {
                EXPECT_EQ(std::vector<unsigned char>(dst.size(), 0xAA), dst) << c.what << ": written";
            }
        }
        if (c.delivered >= 0) {
            EXPECT_EQ(c.delivered, r.delivered) << c.what;
        }
    }
}

// The expected pixels come from a plain decode of the same stream, not from the gradient, so the
// comparison can be exact in spite of the lossy compression.
TEST(JpegCodec, SoundStreamDecodesToItsPixels)
{
    const std::vector<unsigned char> colour = GradientStream(64, 32, 3);
    std::vector<unsigned char> dst;
    DecodeResult r = WrapperDecode(colour, -1, 64, 3, 32, 32, dst);
    ASSERT_EQ(0, r.init);
    ASSERT_EQ(0, r.read);
    EXPECT_EQ(0, r.term);
    BareImage bare;
    BareDecode(colour.data(), colour.size(), bare);
    EXPECT_EQ(bare.pixels, dst);
}

namespace {

// The largest window of the scanners, in inches, and the resolutions they
// scan at.
constexpr double kLargestWidthInches = 8.5;
// With the width above, a page at 600 dpi is 5100 x 8400 pixels.
constexpr double kLargestLengthInches = 14;
constexpr int kResolutions[] = {100, 150, 200, 240, 300, 400, 600};

// Sample value of column x: up and down ramps, without edges.
int Ramp(long x)
{
    // The period is 512 columns: column 255 gives 255, 256 gives 255 again, 300 gives 211, and
    // both 511 and 512 give 0. Neighbouring columns never differ by more than 1.
    const long p = x % 512;
    return static_cast<int>(p < 256 ? p : 511 - p);
}

// A page of the form with the ramp on every line.
std::vector<unsigned char> PageStream(const qortest::StreamForm& f)
{
    // One line is enough because the page repeats it, so no full page of raw pixels is held in
    // memory. All samples of a pixel get the same value, as the index is divided by the component
    // count.
    std::vector<unsigned char> line(static_cast<std::size_t>(f.width) * f.components);
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<unsigned char>(Ramp(static_cast<long>(i) / f.components));
    return qortest::RepeatedLineJpeg(f, line.data());
}

// Current size of the address space, in bytes.
std::size_t AddressSpace()
{
    // The first number in statm is the total size of the process in pages, which is why it is
    // multiplied by the page size.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1)
        ADD_FAILURE() << "no /proc/self/statm";
    if (f != nullptr)
        std::fclose(f);
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Runs work in a child process whose address space cannot grow by more
// than headroom bytes: 0 when work returned true, 1 when false, -1 when the
// child died (an allocation beyond the limit ends it, or fails inside).
int InBoundedChild(std::size_t headroom, const std::function<bool()>& work)
{
    // Measured in the parent just before the fork. The child starts with a copy of this address
    // space, so headroom is what it may still add.
    const std::size_t limit = AddressSpace() + headroom;
    // Empties the stdio buffers, so the child does not inherit pending output that could then be
    // printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Soft and hard limit are the same, so the work cannot raise its own bound again.
        const rlimit bound = {limit, limit};
        // A limit that could not be set also ends in 1, so the work never runs unbounded. _exit
        // leaves without destructors or exit handlers, and the child does not return into the test
        // program.
        _exit(setrlimit(RLIMIT_AS, &bound) == 0 && work() ? 0 : 1);
    }
    int status = 0;
    // A failed fork or wait counts like a dead child, so it cannot pass for success.
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by a signal has no exit code of its own and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The stream is under 1024 bytes but announces a huge picture. The test first confirms that claim,
// then has the wrapper refuse it in a child with little memory to spare.
TEST(JpegCodec, HostileHeaderIsRefusedBeforeAnyLargeAllocation)
{
    const std::vector<unsigned char> hostile = qortest::HostileJpeg();
    ASSERT_FALSE(hostile.empty());
    ASSERT_LT(hostile.size(), 1024u);
    {
        // What the header claims, read with the plain library.
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        // The library's standard error handler ends the program on an error, so this part relies
        // on the header being well formed.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, hostile.data(), hostile.size());
        ASSERT_EQ(JPEG_HEADER_OK, jpeg_read_header(&cinfo, TRUE));
        EXPECT_EQ(static_cast<JDIMENSION>(qortest::kHostileWidth), cinfo.image_width);
        EXPECT_EQ(static_cast<JDIMENSION>(qortest::kHostileHeight), cinfo.image_height);
        EXPECT_EQ(3, cinfo.num_components);
        // A progressive picture arrives in several scans, so the decoder has to keep data for the
        // whole of it: 16384 x 32304 x 3 is about 1.59 billion samples.
        EXPECT_TRUE(cinfo.progressive_mode && cinfo.arith_code);
        jpeg_destroy_decompress(&cinfo);
    }
    // The largest window at 600 dpi is far smaller.  Believing the header
    // would take about 1.5 GB; the child may take 64 MB more than it has.
    const long width = static_cast<long>(kLargestWidthInches * 600);
    // 14 x 600 = 8400 lines, against the 32304 of the header.
    const long height = static_cast<long>(kLargestLengthInches * 600);
    // A failed EXPECT in the child would not reach the parent's results, so everything is folded
    // into one bool and comes back as the exit code.
    const int result = InBoundedChild(64u << 20, [&] {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        jmp_buf jb;
        createDecompErrorMgr(&cinfo, &err, &jb);
        // Returning -1 is not enough, as running out of memory could do that too. The message has
        // to name the announced size, which ties the refusal to the page check.
        return initJpegDecompressWithin(&cinfo, hostile.data(), hostile.size(), height, width, height, 3) == -1 &&
               std::string(getDcmpLastErrorMsg()).find("16384 x 32304") != std::string::npos;
    });
    EXPECT_EQ(0, result);
}

// The limits are inclusive: a 64 x 32 stream fits a 64 x 32 page, and one column or line less
// refuses it at init.
TEST(JpegCodec, StreamsBeyondTheCallersPageAreRefused)
{
    const std::vector<unsigned char> gray = GradientStream(64, 32, 1);
    const std::vector<unsigned char> colour = GradientStream(64, 32, 3);
    struct Case {
        const char* what;
        // Held by reference, so the two streams above must outlive the table.
        const std::vector<unsigned char>& stream;
        long max_width, max_height;
        int max_components;
        int init;
    } cases[] = {
        {"exactly the page", gray, 64, 32, 1, 0},
        {"smaller than the page", colour, 1000, 1000, 3, 0},
        {"one column more", gray, 63, 32, 1, -1},
        {"one line more", gray, 64, 31, 1, -1},
        {"colour into a gray page", colour, 64, 32, 1, -1},
        {"no page", gray, 0, 32, 1, -1},
        {"no samples", gray, 64, 32, 0, -1},
    };
    for (const Case& c : cases) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        jmp_buf jb;
        createDecompErrorMgr(&cinfo, &err, &jb);
        EXPECT_EQ(c.init, initJpegDecompressWithin(&cinfo, c.stream.data(), c.stream.size(), -1, c.max_width,
                                                   c.max_height, c.max_components))
            << c.what;
        if (c.init != 0) {
            EXPECT_STRNE("", getDcmpLastErrorMsg()) << c.what;
            continue;
        }
        // Sized from what the decoder reports: 64 x 32 bytes for gray, three times that for
        // colour.
        std::vector<unsigned char> dst(static_cast<std::size_t>(64 * cinfo.output_components * 32));
        EXPECT_EQ(0, decompressFromJpegFile(&cinfo, 64 * cinfo.output_components, 32, dst.data())) << c.what;
        EXPECT_EQ(32u, cinfo.output_scanline) << c.what;
        EXPECT_EQ(0, termJpegDecompress(&cinfo)) << c.what;
    }
}

// The counterpart to the refusals: the limits must not get in the way of real pages. Each form is
// opened with its own size as the limit and read to the end in bands.
TEST(JpegCodec, PagesOfTheLargestWindowDecodeAtEveryResolution)
{
    std::vector<qortest::StreamForm> forms;
    for (int dpi : kResolutions) {
        // The products are whole numbers at each resolution, for example 850 x 1400 at 100 dpi, so
        // the conversion to int drops nothing.
        const int width = static_cast<int>(kLargestWidthInches * dpi);
        const int height = static_cast<int>(kLargestLengthInches * dpi);
        forms.push_back({width, height, 1, false, false});
        forms.push_back({width, height, 3, false, false});
    }
    // A stream of several scans in full-resolution colour needs the most
    // working memory for its size: the decoder keeps all of it.
    forms.push_back({2550, 4200, 3, true, false});
    for (const qortest::StreamForm& f : forms) {
        SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height) + " x " + std::to_string(f.components) +
                     (f.progressive ? " progressive" : ""));
        const std::vector<unsigned char> stream = PageStream(f);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        jmp_buf jb;
        createDecompErrorMgr(&cinfo, &err, &jb);
        ASSERT_EQ(0, initJpegDecompressWithin(&cinfo, stream.data(), stream.size(), f.height, f.width, f.height,
                                              f.components))
            << getDcmpLastErrorMsg();
        // A band of lines at a time, as the pipeline reads.
        constexpr long kBand = 64;
        const long stride = static_cast<long>(f.width) * f.components;
        // A colour band at 600 dpi takes 15300 x 64 bytes, just under 1 MB, where the whole page
        // would take about 128 MB.
        std::vector<unsigned char> band(static_cast<std::size_t>(stride * kBand));
        int worst = 0;
        // The last band is usually short: 1400 lines are 21 bands of 64 and one of 56. The read
        // stops at the end of the picture, so asking for a full band is allowed there.
        while (cinfo.output_scanline < cinfo.output_height) {
            ASSERT_EQ(0, decompressFromJpegFile(&cinfo, stride, kBand, band.data()));
            // Looks only at the first line of each band, which is enough because the page's lines
            // are all alike. The step of 97 is not a multiple of 3, so in colour all three
            // components get their turn.
            for (long x = 0; x < stride; x += 97)
                worst = std::max(worst, std::abs(band[x] - Ramp(x / f.components)));
        }
        EXPECT_EQ(static_cast<JDIMENSION>(f.height), cinfo.output_scanline);
        // Shutting down reports success only here, after every line has been read.
        EXPECT_EQ(0, termJpegDecompress(&cinfo));
        EXPECT_LE(worst, 12);
    }
}

} // namespace jpeg_test
