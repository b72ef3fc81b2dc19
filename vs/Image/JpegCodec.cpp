#include "vs/Image/JpegCodec.h"

#include <jerror.h>

#include <atomic>
#include <cstdio>
#include <limits>

static_assert(JPEG_LIB_VERSION == 62, "the codec is written for the version 62 interface");

namespace {

// The last-error text of each direction.
enum Direction {
    kCompress,
    kDecompress
};

template <Direction D> char* last_error()
{
    thread_local char text[JMSG_LENGTH_MAX];
    return text;
}

template <Direction D> void keep_message(j_common_ptr cinfo) { (*cinfo->err->format_message)(cinfo, last_error<D>()); }

// Warnings that lose nothing of the image: an unknown JFIF revision, an
// unknown Adobe transform code (the colour space is then guessed as
// libjpeg always did), a damaged ICC profile (not used here).
bool harmless_warning(int code)
{
    return code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
}

// Every other warning (a premature end of the data, a damaged Huffman code,
// extraneous bytes, a lost restart marker...) means lines that were made
// up.  Only those count in num_warnings, so a count above 0 means the image
// did not arrive whole; the first such message is kept as the last error.
template <Direction D> void note_message(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    jpeg_error_mgr* err = cinfo->err;
    if (harmless_warning(err->msg_code))
        return;
    if (err->num_warnings == 0)
        keep_message<D>(cinfo);
    ++err->num_warnings;
}

template <Direction D> void exit_to_caller(j_common_ptr cinfo)
{
    keep_message<D>(cinfo);
    std::longjmp(*static_cast<jmp_buf*>(cinfo->client_data), 1);
}

template <Direction D, typename Info> jmp_buf* install(Info cinfo, struct jpeg_error_mgr* err, jmp_buf* jmpbuf)
{
    if (cinfo == nullptr || err == nullptr || jmpbuf == nullptr)
        return nullptr;
    cinfo->err = jpeg_std_error(err);
    err->error_exit = exit_to_caller<D>;
    err->output_message = keep_message<D>;
    err->emit_message = note_message<D>;
    cinfo->client_data = jmpbuf;
    return jmpbuf;
}

// The memory destination publishes its buffer only when compression ends.
// After each growth this hook publishes it at once (term_destination of the
// memory destination only stores the buffer pointer and length), so that a
// caller whose compression fails later still knows the buffer to free.
std::atomic<boolean (*)(j_compress_ptr)> g_grow_buffer{nullptr};

boolean grow_and_publish(j_compress_ptr cinfo)
{
    boolean done = g_grow_buffer.load()(cinfo);
    (*cinfo->dest->term_destination)(cinfo);
    return done;
}

// libjpeg checks the dimensions itself; this only keeps a value that does
// not fit its type from arriving there cut.
JDIMENSION dimension(long value, bool& ok)
{
    if (value < 1 || static_cast<unsigned long>(value) > std::numeric_limits<JDIMENSION>::max())
        ok = false;
    return ok ? static_cast<JDIMENSION>(value) : 0;
}

UINT16 density(long dpi) { return static_cast<UINT16>(dpi < 0 ? 0 : dpi > 0xFFFF ? 0xFFFF : dpi); }

void set_up_compress(j_compress_ptr cinfo, unsigned char** outbuf, unsigned long* outsize, int quality,
                     JDIMENSION width, JDIMENSION height, int components, long xdpi, long ydpi)
{
    jpeg_CreateCompress(cinfo, JPEG_LIB_VERSION, sizeof(struct jpeg_compress_struct));
    jpeg_mem_dest(cinfo, outbuf, outsize);
    g_grow_buffer.store(cinfo->dest->empty_output_buffer);
    cinfo->dest->empty_output_buffer = grow_and_publish;
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = components;
    cinfo->in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(cinfo);
    cinfo->density_unit = 1;
    cinfo->X_density = density(xdpi);
    cinfo->Y_density = density(ydpi);
    cinfo->dct_method = JDCT_IFAST;
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
}

void write_lines(j_compress_ptr cinfo, long stride, long lines, const unsigned char* data)
{
    for (long i = 0; i < lines; ++i) {
        JSAMPROW row = const_cast<JSAMPROW>(data + i * stride);
        if (jpeg_write_scanlines(cinfo, &row, 1) != 1)
            break;
    }
}

// The largest image a decompression may produce; 0 fields: no limit.
struct Bound {
    long width = 0;
    long height = 0;
    int components = 0;

    bool limited() const { return width > 0 && height > 0 && components > 0; }
    bool holds(j_decompress_ptr cinfo) const
    {
        return !limited() || (static_cast<unsigned long>(cinfo->image_width) <= static_cast<unsigned long>(width) &&
                              static_cast<unsigned long>(cinfo->image_height) <= static_cast<unsigned long>(height) &&
                              cinfo->num_components <= components);
    }
};

// Working memory the decoder may use for an image within the bound: the
// whole image's coefficients (a multi-scan stream keeps them all), rounded
// up to whole blocks of the largest sampling, plus line buffers and tables.
constexpr long kBlockRounding = 4 * DCTSIZE;
constexpr long kFixedWorkingMemory = 8L << 20;

long working_memory(const Bound& bound)
{
    const double coefficients = static_cast<double>(bound.width + kBlockRounding) *
                                static_cast<double>(bound.height + kBlockRounding) * bound.components * sizeof(JCOEF);
    const double lines = static_cast<double>(bound.width + kBlockRounding) * bound.components * kBlockRounding * 4;
    const double total = coefficients + lines + kFixedWorkingMemory;
    const double most = static_cast<double>(std::numeric_limits<long>::max() / 2);
    return static_cast<long>(total < most ? total : most);
}

void read_header(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, const Bound& bound)
{
    jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress_struct));
    if (bound.limited())
        cinfo->mem->max_memory_to_use = working_memory(bound);
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);
}

void start_decompress(j_decompress_ptr cinfo, long height)
{
    if (height > 0 && static_cast<unsigned long>(height) < cinfo->image_height)
        cinfo->image_height = static_cast<JDIMENSION>(height);
    jpeg_start_decompress(cinfo);
}

void read_lines(j_decompress_ptr cinfo, long stride, long lines, unsigned char* dst)
{
    for (long i = 0; i < lines && cinfo->output_scanline < cinfo->output_height; ++i) {
        JSAMPROW row = dst + i * stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            break;
    }
}

// An object whose error manager and jump buffer are set up.
template <typename Info> bool usable(Info cinfo)
{
    return cinfo != nullptr && cinfo->err != nullptr && cinfo->client_data != nullptr;
}

void destroy(j_compress_ptr cinfo) { jpeg_destroy_compress(cinfo); }

void destroy(j_decompress_ptr cinfo) { jpeg_destroy_decompress(cinfo); }

// Runs work with the object's jump buffer armed: a libjpeg error comes back
// here, and the object is destroyed.  0, or -1 after an error.
template <typename Info, typename Work> int guarded(Info cinfo, Work&& work)
{
    if (setjmp(*static_cast<jmp_buf*>(cinfo->client_data)) != 0) {
        destroy(cinfo);
        return -1;
    }
    work();
    return 0;
}

// A call the wrapper itself refuses: keeps the reason as the direction's
// last-error text and destroys the object like a libjpeg error does.
template <Direction D, typename Info, typename... Args> int refuse(Info cinfo, const char* format, Args... args)
{
    std::snprintf(last_error<D>(), JMSG_LENGTH_MAX, format, args...);
    destroy(cinfo);
    return -1;
}

} // namespace

extern "C" {

jmp_buf* createErrorMgr(j_compress_ptr cinfo, struct jpeg_error_mgr* err, jmp_buf* jmpbuf)
{
    return install<kCompress>(cinfo, err, jmpbuf);
}

jmp_buf* createDecompErrorMgr(j_decompress_ptr cinfo, struct jpeg_error_mgr* err, jmp_buf* jmpbuf)
{
    return install<kDecompress>(cinfo, err, jmpbuf);
}

const char* getLastErrorMsg() { return last_error<kCompress>(); }

const char* getDcmpLastErrorMsg() { return last_error<kDecompress>(); }

int initJpegCompress(j_compress_ptr cinfo, unsigned char** outbuf, unsigned long* outsize, int quality, long width,
                     long height, int components, long xdpi, long ydpi)
{
    if (!usable(cinfo))
        return -1;
    cinfo->mem = nullptr; // nothing to free until the object exists
    bool ok = true;
    JDIMENSION w = dimension(width, ok);
    JDIMENSION h = dimension(height, ok);
    if (!ok || components < 1 || components > MAX_COMPONENTS)
        return refuse<kCompress>(cinfo, "bad image %ldx%ld with %d components", width, height, components);
    return guarded(cinfo, [&] { set_up_compress(cinfo, outbuf, outsize, quality, w, h, components, xdpi, ydpi); });
}

int compressToJpegFile(j_compress_ptr cinfo, long stride, long lines, const unsigned char* data)
{
    if (!usable(cinfo))
        return -1;
    if (data == nullptr || lines < 0 || stride < static_cast<long>(cinfo->image_width) * cinfo->input_components)
        return refuse<kCompress>(cinfo, "source lines of %ld bytes do not hold a line", stride);
    return guarded(cinfo, [&] { write_lines(cinfo, stride, lines, data); });
}

int termJpegCompress(j_compress_ptr cinfo)
{
    if (!usable(cinfo))
        return -1;
    return guarded(cinfo, [&] {
        jpeg_finish_compress(cinfo);
        jpeg_destroy_compress(cinfo);
    });
}

} // extern "C"

namespace {

int init_decompress(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, long height,
                    const Bound& bound)
{
    if (!usable(cinfo))
        return -1;
    cinfo->mem = nullptr; // nothing to free until the object exists
    if (guarded(cinfo, [&] { read_header(cinfo, data, size, bound); }) != 0)
        return -1;
    if (!bound.holds(cinfo))
        return refuse<kDecompress>(cinfo, "image of %lu x %lu pixels with %d components exceeds %ld x %ld with %d",
                                   static_cast<unsigned long>(cinfo->image_width),
                                   static_cast<unsigned long>(cinfo->image_height), cinfo->num_components, bound.width,
                                   bound.height, bound.components);
    return guarded(cinfo, [&] { start_decompress(cinfo, height); });
}

// A stream that warned of lost data has made up what it lacked: the object
// is destroyed and the call fails with the first such warning as its text.
bool lost_data(j_decompress_ptr cinfo)
{
    if (cinfo->err->num_warnings == 0)
        return false;
    destroy(cinfo);
    return true;
}

} // namespace

extern "C" {

int initJpegDecompress(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, long height)
{
    return init_decompress(cinfo, data, size, height, Bound{});
}

int initJpegDecompressWithin(j_decompress_ptr cinfo, const unsigned char* data, unsigned long size, long height,
                             long max_width, long max_height, int max_components)
{
    if (max_width < 1 || max_height < 1 || max_components < 1) {
        if (usable(cinfo))
            std::snprintf(last_error<kDecompress>(), JMSG_LENGTH_MAX,
                          "no room for an image of %ld x %ld with %d components", max_width, max_height,
                          max_components);
        return -1;
    }
    return init_decompress(cinfo, data, size, height, Bound{max_width, max_height, max_components});
}

int decompressFromJpegFile(j_decompress_ptr cinfo, long stride, long lines, unsigned char* dst)
{
    if (!usable(cinfo))
        return -1;
    if (dst == nullptr || lines < 0 || stride < static_cast<long>(cinfo->output_width) * cinfo->output_components)
        return refuse<kDecompress>(cinfo, "decoded lines of %lu x %d bytes do not fit lines of %ld bytes",
                                   static_cast<unsigned long>(cinfo->output_width), cinfo->output_components, stride);
    if (guarded(cinfo, [&] { read_lines(cinfo, stride, lines, dst); }) != 0)
        return -1;
    return lost_data(cinfo) ? -1 : 0;
}

int termJpegDecompress(j_decompress_ptr cinfo)
{
    if (!usable(cinfo))
        return -1;
    if (guarded(cinfo, [&] { jpeg_finish_decompress(cinfo); }) != 0)
        return -1;
    if (lost_data(cinfo))
        return -1;
    jpeg_destroy_decompress(cinfo);
    return 0;
}

} // extern "C"
