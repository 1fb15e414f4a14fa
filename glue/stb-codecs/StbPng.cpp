// libpng's calls as the framework's PNG loader makes them, over stb_image and stb_image_write.
//
// Reading takes the stream chunk by chunk as libpng does (so it stops at IEND and leaves the
// stream there), refuses a stream that breaks the chunk structure or a critical chunk's CRC, and
// hands the whole file to stb, which decodes to 8-bit RGBA with libpng's expansions. The
// framework's error handler longjmps out of the failing call, so no frame between holds anything
// with a destructor when an error is raised.
#include <png.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Holds a complete PNG in memory on both the reading and the writing path, in a state object that
// is created and freed with its png_struct. For reading, png_read_info does all the work: it
// collects the chunks in file and decodes them into pixels, and the getters and png_read_image
// then just hand out the results. For writing, png_set_IHDR fixes the size and channel count,
// png_write_rows collects rows, and png_write_end encodes them and passes the bytes to writeFn.
// The stream callback must be set before either path touches the stream.
struct torvale_png_state
{
    png_error_ptr errorFn = nullptr;
    void* ioPtr = nullptr;
    png_rw_ptr readFn = nullptr;
    png_rw_ptr writeFn = nullptr;
    // Set by raise and tested by the reading calls, so a struct that has failed once cannot be
    // read with again.
    bool failed = false;

    // Reading: the file as read, what IHDR and tRNS said, the decoded RGBA rows.
    std::vector<unsigned char> file;
    png_uint_32 width = 0, height = 0;
    // These describe the file as stored. The decoded rows are 8-bit RGBA whatever they say.
    int bitDepth = 0, colorType = 0, interlace = 0, numTrans = 0;
    unsigned char* pixels = nullptr;

    // Writing: the rows handed over, encoded at the end.
    int channels = 0;
    std::vector<unsigned char> rows;

    ~torvale_png_state() { stbi_image_free (pixels); }
};

namespace
{
constexpr png_uint_32 maximumChunkLength = 0x7fffffffu;
// 256 MiB, or 268,435,456 bytes, which also keeps the file length within the int that stb takes.
constexpr size_t maximumFileSize = size_t (256) << 20;
constexpr png_uint_32 maximumSide = 1000000u;

// The standard CRC-32 that PNG uses, in its reflected form, starting from all ones and inverted at
// the end. The table is built on the first call and only read after that.
png_uint_32 crcOf (const unsigned char* data, size_t length)
{
    static const auto table = []
    {
        std::vector<png_uint_32> t (256);
        for (png_uint_32 n = 0; n < 256; ++n)
        {
            png_uint_32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();

    png_uint_32 c = 0xffffffffu;
    // Each data byte is mixed into the low byte of c, which picks the table entry, while the other
    // three bytes move down.
    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// PNG stores its numbers high byte first, so 0, 0, 1, 44 gives 256 + 44 = 300. Each byte is
// widened before the shift, so that a top bit does not land in a signed int.
png_uint_32 bigEndian (const unsigned char* p)
{
    return (png_uint_32 (p[0]) << 24) | (png_uint_32 (p[1]) << 16) | (png_uint_32 (p[2]) << 8) |
           png_uint_32 (p[3]);
}

// Appends count bytes from the stream; a short stream leaves zeros, which no valid chunk has.
unsigned char* readMore (png_structp png, size_t count)
{
    auto& s = *png->state;
    const auto start = s.file.size();
    s.file.resize (start + count, 0);
    s.readFn (png, s.file.data() + start, count);
    // The pointer is good only until file grows again, because a later readMore may move the
    // buffer.
    return s.file.data() + start;
}

// Compares against ASCII ranges, so the answer does not depend on the locale as isalpha's would.
bool isLetter (unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads the file up to and including IEND and decodes it. Returns the error text, or null.
const char* readAndDecode (png_structp png)
{
    // The buffer is expected to be empty here, as stb is later given all of it and the signature
    // has to come first.
    auto& s = *png->state;
    static const unsigned char signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    if (std::memcmp (readMore (png, 8), signature, 8) != 0)
        return "not a PNG file";

    bool sawHeader = false;
    // Each pass takes one chunk: 4 bytes of length, 4 of type, the body and 4 of CRC. A stream
    // that has run dry yields a zero type, which fails the letter test and so ends the loop.
    for (;;)
    {
        // Kept as an offset, since a pointer would not survive the reads below.
        const auto chunkStart = s.file.size();
        const unsigned char* head = readMore (png, 8);
        const auto length = bigEndian (head);
        // Copied out because head may dangle once the body has been read.
        unsigned char type[4];
        std::memcpy (type, head + 4, 4);

        if (length > maximumChunkLength || !isLetter (type[0]) || !isLetter (type[1]) ||
            !isLetter (type[2]) || !isLetter (type[3]))
            return "damaged chunk structure";
        // Checked before the body is read, so a huge length is refused without allocating for it.
        // The size already includes the 8 bytes of the chunk's head, and the 4 stands for its CRC.
        if (s.file.size() + length + 4 > maximumFileSize)
            return "PNG file too large";

        const unsigned char* body = readMore (png, size_t (length) + 4);
        const unsigned char* chunk = s.file.data() + chunkStart;
        // The CRC covers the type and the body but not the length field. For IHDR with 13 bytes of
        // body, it runs over 17 bytes and is compared with the 4 at body + 13.
        const bool crcGood = crcOf (chunk + 4, size_t (length) + 4) == bigEndian (body + length);
        // Bit 0x20 marks a lower-case letter: 'I' (0x49) in IHDR lacks it and is critical, 't'
        // (0x74) in tRNS has it and is ancillary.
        const bool critical = (type[0] & 0x20) == 0;

        if (!crcGood)
        {
            if (critical)
                return "CRC error in a critical chunk";
            // Cutting the file back hides the chunk from stb too, so a damaged tRNS is neither
            // counted nor applied.
            s.file.resize (chunkStart); // libpng skips a damaged ancillary chunk
            continue;
        }

        if (!sawHeader)
        {
            if (std::memcmp (type, "IHDR", 4) != 0 || length != 13)
                return "IHDR missing";
            sawHeader = true;
            s.width = bigEndian (body);
            s.height = bigEndian (body + 4);
            // Bytes 10 and 11 of the body, compression and filter method, are not kept;
            // png_get_IHDR reports the base value for both.
            s.bitDepth = body[8];
            s.colorType = body[9];
            s.interlace = body[12];
            if (s.width == 0 || s.height == 0 || s.width > maximumSide || s.height > maximumSide)
                return "image size out of range";
        }
        else if (std::memcmp (type, "tRNS", 4) == 0)
        {
            // With a palette, tRNS holds one alpha byte per entry, so 5 bytes mean 5 entries.
            // Otherwise it names a single transparent colour, which counts as 1.
            s.numTrans = s.colorType == PNG_COLOR_TYPE_PALETTE ? (int) length : 1;
        }
        else if (std::memcmp (type, "IEND", 4) == 0)
        {
            break;
        }
    }

    int w = 0, h = 0, n = 0;
    s.pixels = stbi_load_from_memory (s.file.data(), (int) s.file.size(), &w, &h, &n, 4);
    if (s.pixels == nullptr)
        return "damaged image data";
    // On a mismatch the picture stays with the state, whose destructor frees it.
    if ((png_uint_32) w != s.width || (png_uint_32) h != s.height)
        return "image size does not match its header";
    return nullptr;
}

// The flag is set first, because nothing after the handler call runs when it jumps away. Without a
// handler this returns, which is why it is the last thing its callers do.
void raise (png_structp png, const char* message)
{
    png->state->failed = true;
    if (png->state->errorFn != nullptr)
        png->state->errorFn (png, message); // the framework's handler does not come back
}

// The struct comes zeroed from calloc, while the state is made with new because its vectors need
// their constructors.
png_structp createStruct (void* errorPtr, png_error_ptr errorFn)
{
    auto* png = static_cast<png_structp> (std::calloc (1, sizeof (png_struct)));
    if (png == nullptr)
        return nullptr;
    png->state = new torvale_png_state();
    png->error_ptr = errorPtr;
    png->state->errorFn = errorFn;
    return png;
}

// Accepts null for either argument and clears the caller's pointers, so a repeated call does
// nothing. The state goes first, as it is reached through the struct.
void destroyStruct (png_structpp png, png_infopp info)
{
    if (info != nullptr && *info != nullptr)
    {
        std::free (*info);
        *info = nullptr;
    }
    if (png != nullptr && *png != nullptr)
    {
        delete (*png)->state;
        std::free (*png);
        *png = nullptr;
    }
}

// The context is the png_struct itself, so writeFn can find its stream through png_get_io_ptr.
void stbWrite (void* context, void* data, int size)
{
    auto png = static_cast<png_structp> (context);
    png->state->writeFn (png, static_cast<png_bytep> (data), (png_size_t) size);
}
} // namespace

extern "C"
{
    png_structp png_create_read_struct (png_const_charp, void* error_ptr, png_error_ptr error_fn,
                                        png_error_ptr)
    {
        return createStruct (error_ptr, error_fn);
    }

    png_structp png_create_write_struct (png_const_charp, void* error_ptr, png_error_ptr error_fn,
                                         png_error_ptr)
    {
        return createStruct (error_ptr, error_fn);
    }

    // The info struct is only a handle for callers to pass around. The facts about the image are
    // kept in the png_struct's state.
    png_infop png_create_info_struct (png_structp png)
    {
        return png != nullptr ? static_cast<png_infop> (std::calloc (1, sizeof (png_info))) : nullptr;
    }

    void png_destroy_read_struct (png_structpp png, png_infopp info, png_infopp end_info)
    {
        destroyStruct (png, info);
        destroyStruct (nullptr, end_info);
    }

    void png_destroy_write_struct (png_structpp png, png_infopp info)
    {
        destroyStruct (png, info);
    }

    void png_set_error_fn (png_structp png, void* error_ptr, png_error_ptr error_fn, png_error_ptr)
    {
        png->error_ptr = error_ptr;
        png->state->errorFn = error_fn;
    }

    void* png_get_io_ptr (png_structp png)
    {
        return png->state->ioPtr;
    }

    void png_set_read_fn (png_structp png, void* io_ptr, png_rw_ptr read_fn)
    {
        png->state->ioPtr = io_ptr;
        png->state->readFn = read_fn;
    }

    void png_read_info (png_structp png, png_infop)
    {
        if (png->state->failed || png->state->readFn == nullptr)
            return raise (png, "no stream");
        // The texts are string literals, so the message stays valid after readAndDecode has
        // returned and wherever the handler jumps to.
        if (const char* error = readAndDecode (png))
            raise (png, error);
    }

    // Any output pointer may be null. The result is 0 until a header with a non-zero width has
    // been stored.
    png_uint_32 png_get_IHDR (png_structp png, png_infop, png_uint_32* width, png_uint_32* height,
                              int* bit_depth, int* color_type, int* interlace_type, int* compression_type,
                              int* filter_type)
    {
        const auto& s = *png->state;
        if (width != nullptr)
            *width = s.width;
        if (height != nullptr)
            *height = s.height;
        if (bit_depth != nullptr)
            *bit_depth = s.bitDepth;
        if (color_type != nullptr)
            *color_type = s.colorType;
        if (interlace_type != nullptr)
            *interlace_type = s.interlace;
        if (compression_type != nullptr)
            *compression_type = PNG_COMPRESSION_TYPE_BASE;
        if (filter_type != nullptr)
            *filter_type = PNG_FILTER_TYPE_BASE;
        return s.width != 0 ? 1 : 0;
    }

    // Answers for tRNS alone; every other flag gives 0.
    png_uint_32 png_get_valid (png_structp png, png_infop, png_uint_32 flag)
    {
        return (flag & PNG_INFO_tRNS) != 0 && png->state->numTrans != 0 ? PNG_INFO_tRNS : 0;
    }

    png_uint_32 png_get_tRNS (png_structp png, png_infop, png_bytep* trans_alpha, int* num_trans,
                              png_color_16p* trans_color)
    {
        // Only the count is read by the framework; the values are applied while decoding.
        if (trans_alpha != nullptr)
            *trans_alpha = nullptr;
        if (trans_color != nullptr)
            *trans_color = nullptr;
        if (num_trans != nullptr)
            *num_trans = png->state->numTrans;
        return png->state->numTrans != 0 ? PNG_INFO_tRNS : 0;
    }

    // stb always delivers 8-bit RGBA with these expansions applied.
    void png_set_strip_16 (png_structp) {}
    void png_set_expand (png_structp) {}
    void png_set_gray_to_rgb (png_structp) {}
    void png_set_add_alpha (png_structp, png_uint_32, int) {}

    // Copies from the finished picture without touching the stream. The caller supplies one
    // pointer per image row, each with room for width x 4 bytes, so 1200 for a width of 300.
    void png_read_image (png_structp png, png_bytepp rows)
    {
        const auto& s = *png->state;
        if (s.failed || s.pixels == nullptr)
            return raise (png, "no image");
        const size_t stride = size_t (s.width) * 4;
        for (png_uint_32 y = 0; y < s.height; ++y)
            std::memcpy (rows[y], s.pixels + stride * y, stride);
    }

    void png_read_end (png_structp, png_infop) {}

    void png_set_write_fn (png_structp png, void* io_ptr, png_rw_ptr write_fn, png_flush_ptr)
    {
        png->state->ioPtr = io_ptr;
        png->state->writeFn = write_fn;
    }

    // Has to come before png_write_rows, which uses the width and channel count set here, and it
    // discards rows collected earlier. For 100 x 50 with alpha it reserves 20,000 bytes, so
    // appending the rows does not reallocate.
    void png_set_IHDR (png_structp png, png_infop, png_uint_32 width, png_uint_32 height, int, int color_type,
                       int, int, int)
    {
        auto& s = *png->state;
        s.width = width;
        s.height = height;
        s.channels = (color_type & PNG_COLOR_MASK_ALPHA) != 0 ? 4 : 3;
        s.rows.clear();
        s.rows.reserve (size_t (width) * height * (size_t) s.channels);
    }

    // The rows arrive as 8-bit RGB or RGBA, which is what stb writes.
    void png_set_sBIT (png_structp, png_infop, png_color_8p) {}
    // Writes nothing yet: the header goes out with everything else in png_write_end.
    void png_write_info (png_structp, png_infop) {}
    void png_set_shift (png_structp, png_color_8p) {}
    void png_set_packing (png_structp) {}

    // Rows are appended in the order they come, over as many calls as the caller likes. They are
    // copied, so the caller may reuse its row memory at once.
    void png_write_rows (png_structp png, png_bytepp rows, png_uint_32 num_rows)
    {
        auto& s = *png->state;
        const size_t stride = size_t (s.width) * (size_t) s.channels;
        for (png_uint_32 i = 0; i < num_rows; ++i)
            s.rows.insert (s.rows.end(), rows[i], rows[i] + stride);
    }

    void png_write_end (png_structp png, png_infop)
    {
        auto& s = *png->state;
        // The byte count must match exactly, so a missing row and a surplus one are both refused
        // before anything reaches the stream.
        if (s.writeFn == nullptr || s.rows.size() != size_t (s.width) * s.height * (size_t) s.channels)
            return raise (png, "incomplete image");
        // The last argument is the distance between row starts, which equals the row length
        // because the rows are packed without padding.
        if (stbi_write_png_to_func (stbWrite, png, (int) s.width, (int) s.height, s.channels, s.rows.data(),
                                    (int) s.width * s.channels) == 0)
            raise (png, "encoding failed");
    }
}
