// libjpeg's calls as the framework's JPEG loader makes them, over stb_image and stb_image_write.
// The framework hands over the whole file in memory and its error_exit returns, so every call
// checks the state it needs and reports through error_exit instead of jumping anywhere.
#include <jpeglib.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Puts whole-picture JPEG decoding and encoding behind a row-by-row interface. The create calls
// hang one state object on cinfo, the calls between them share it, and the destroy calls delete
// it. For reading, the header call only looks up the size, jpeg_start_decompress decodes the full
// picture into pixels, and jpeg_read_scanlines copies rows out of it. For writing,
// jpeg_start_compress sizes rows, jpeg_write_scanlines fills it, and jpeg_finish_compress encodes
// it in one go and sends the bytes to cinfo->dest.
struct torvale_jpeg_state
{
    // cinfo->mem points at this member, so the allocator table is valid exactly as long as the
    // state.
    jpeg_memory_mgr memory{};
    std::vector<void*> allocations;

    unsigned char* pixels = nullptr; // decoding: the RGB picture
    std::vector<unsigned char> rows; // encoding: the rows handed over
    int quality = 75;

    ~torvale_jpeg_state()
    {
        stbi_image_free (pixels);
        for (void* block : allocations)
            std::free (block);
    }
};

namespace
{
// The longest side accepted in either direction, equal to libjpeg's own JPEG_MAX_DIMENSION.
constexpr JDIMENSION maximumSide = 65500;

// Does nothing when no handler is set. Control comes back in both cases, so a caller that cannot
// go on has to return by itself.
void raise (j_common_ptr cinfo)
{
    if (cinfo->err != nullptr && cinfo->err->error_exit != nullptr)
        cinfo->err->error_exit (cinfo);
}

// Returns a zeroed block. The pool number is ignored, as every block lives until the state is
// deleted. A size of 0 is raised to 1, because calloc may answer a zero size with null, which
// would look like a failure.
void* allocSmall (j_common_ptr cinfo, int, size_t size)
{
    void* block = std::calloc (1, std::max<size_t> (size, 1));
    if (block == nullptr)
    {
        raise (cinfo);
        return nullptr;
    }
    cinfo->state->allocations.push_back (block);
    return block;
}

// Makes one block for the row pointers and one for each row, so 3 rows take 4 blocks. If a row
// fails the result is null, and the blocks already made stay in the allocations list and go with
// the state.
JSAMPARRAY allocSarray (j_common_ptr cinfo, int pool, JDIMENSION samplesPerRow, JDIMENSION numRows)
{
    auto rows = static_cast<JSAMPARRAY> (allocSmall (cinfo, pool, sizeof (JSAMPROW) * numRows));
    for (JDIMENSION i = 0; rows != nullptr && i < numRows; ++i)
        if ((rows[i] = static_cast<JSAMPROW> (allocSmall (cinfo, pool, samplesPerRow))) == nullptr)
            return nullptr;
    return rows;
}

// A template because the compress and decompress structs are separate types that share these field
// names. An old state pointer in the struct is overwritten, not freed, so a struct in use must be
// destroyed before it is created again.
template <typename Struct>
void create (Struct* cinfo, bool decompressor)
{
    // Like libjpeg: everything but the error manager and the client's data starts from zero.
    auto* err = cinfo->err;
    auto* clientData = cinfo->client_data;
    std::memset (static_cast<void*> (cinfo), 0, sizeof (Struct));
    cinfo->err = err;
    cinfo->client_data = clientData;
    cinfo->is_decompressor = decompressor ? TRUE : FALSE;
    cinfo->state = new torvale_jpeg_state();
    cinfo->state->memory.alloc_small = allocSmall;
    cinfo->state->memory.alloc_sarray = allocSarray;
    cinfo->mem = &cinfo->state->memory;
}

// Deleting a null state is harmless and the pointer is cleared afterwards, so a second call does
// nothing.
template <typename Struct>
void destroy (Struct* cinfo)
{
    delete cinfo->state;
    cinfo->state = nullptr;
    cinfo->mem = nullptr;
}

// The upper bound is there because stb takes the length as an int.
bool hasInput (j_decompress_ptr cinfo)
{
    return cinfo->state != nullptr && cinfo->src != nullptr && cinfo->src->next_input_byte != nullptr &&
           cinfo->src->bytes_in_buffer > 0 && cinfo->src->bytes_in_buffer <= 0x7fffffff;
}

// Spreads one piece of stb's output over the destination's buffer. With 4096 bytes free and 5000
// to write, it copies 4096, has the buffer emptied, then copies the other 904. This relies on
// empty_output_buffer resetting next_output_byte and free_in_buffer.
void writeCallback (void* context, void* data, int size)
{
    auto cinfo = static_cast<j_compress_ptr> (context);
    auto* bytes = static_cast<const JOCTET*> (data);
    auto* dest = cinfo->dest;
    while (size > 0)
    {
        // The buffer is emptied only when more bytes are waiting, so the last bytes are still in
        // it when term_destination runs.
        if (dest->free_in_buffer == 0 && !dest->empty_output_buffer (cinfo))
            return;
        const auto count = std::min<size_t> (dest->free_in_buffer, (size_t) size);
        std::memcpy (dest->next_output_byte, bytes, count);
        dest->next_output_byte += count;
        dest->free_in_buffer -= count;
        bytes += count;
        size -= (int) count;
    }
}
} // namespace

extern "C"
{
    void jpeg_CreateDecompress (j_decompress_ptr cinfo, int, size_t)
    {
        create (cinfo, true);
    }

    void jpeg_CreateCompress (j_compress_ptr cinfo, int, size_t)
    {
        create (cinfo, false);
    }

    // Leaves the source position alone, because jpeg_start_decompress has to read the same bytes
    // again from their beginning.
    int jpeg_read_header (j_decompress_ptr cinfo, boolean)
    {
        int w = 0, h = 0, n = 0;
        if (!hasInput (cinfo) ||
            stbi_info_from_memory (cinfo->src->next_input_byte, (int) cinfo->src->bytes_in_buffer, &w, &h,
                                   &n) == 0 ||
            w <= 0 || h <= 0 || (JDIMENSION) w > maximumSide || (JDIMENSION) h > maximumSide)
        {
            raise ((j_common_ptr) cinfo);
            return 0;
        }
        cinfo->image_width = (JDIMENSION) w;
        cinfo->image_height = (JDIMENSION) h;
        // This is the count stb reports for the file, 1 for a grey picture, while the decoded rows
        // have 3 components regardless.
        cinfo->num_components = n;
        cinfo->out_color_space = JCS_RGB;
        return JPEG_HEADER_OK;
    }

    void jpeg_calc_output_dimensions (j_decompress_ptr cinfo)
    {
        cinfo->output_width = cinfo->image_width;
        cinfo->output_height = cinfo->image_height;
        cinfo->output_components = 3;
    }

    // Needs a successful jpeg_read_header first, since a zero image_width is refused. All of the
    // decoding time and memory is spent here.
    boolean jpeg_start_decompress (j_decompress_ptr cinfo)
    {
        if (!hasInput (cinfo) || cinfo->image_width == 0)
        {
            raise ((j_common_ptr) cinfo);
            return FALSE;
        }
        int w = 0, h = 0, n = 0;
        auto* pixels = stbi_load_from_memory (cinfo->src->next_input_byte, (int) cinfo->src->bytes_in_buffer,
                                              &w, &h, &n, 3);
        // The caller may have sized its rows from the header, so a picture of another size is
        // dropped before a row can be copied.
        if (pixels == nullptr || (JDIMENSION) w != cinfo->image_width ||
            (JDIMENSION) h != cinfo->image_height)
        {
            stbi_image_free (pixels);
            raise ((j_common_ptr) cinfo);
            return FALSE;
        }
        // Releases the picture of an earlier start on the same struct, and only once the new one
        // has decoded.
        stbi_image_free (cinfo->state->pixels);
        cinfo->state->pixels = pixels;
        jpeg_calc_output_dimensions (cinfo);
        cinfo->output_scanline = 0;
        return TRUE;
    }

    // Copies at most max_lines rows and moves output_scanline on, so the next call continues
    // there. With 10 rows in all and 8 read, a request for 4 returns 2, and the one after it
    // returns 0.
    JDIMENSION jpeg_read_scanlines (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines)
    {
        if (cinfo->state == nullptr || cinfo->state->pixels == nullptr || scanlines == nullptr)
        {
            raise ((j_common_ptr) cinfo);
            return 0;
        }
        const size_t stride = size_t (cinfo->output_width) * 3;
        JDIMENSION done = 0;
        for (; done < max_lines && cinfo->output_scanline < cinfo->output_height;
             ++done, ++cinfo->output_scanline)
            std::memcpy (scanlines[done], cinfo->state->pixels + stride * cinfo->output_scanline, stride);
        return done;
    }

    boolean jpeg_finish_decompress (j_decompress_ptr cinfo)
    {
        // stb reads the whole buffer, so the picture is taken to fill it.
        if (cinfo->src != nullptr)
        {
            cinfo->src->next_input_byte += cinfo->src->bytes_in_buffer;
            cinfo->src->bytes_in_buffer = 0;
        }
        return TRUE;
    }

    void jpeg_destroy_decompress (j_decompress_ptr cinfo)
    {
        destroy (cinfo);
    }

    boolean jpeg_resync_to_restart (j_decompress_ptr, int)
    {
        return FALSE;
    }

    void jpeg_set_defaults (j_compress_ptr cinfo)
    {
        if (cinfo->state != nullptr)
            cinfo->state->quality = 75;
    }

    // stb reads quality 0 as a request for its own default, so the clamp turns 0 into 1, the
    // lowest real setting.
    void jpeg_set_quality (j_compress_ptr cinfo, int quality, boolean)
    {
        if (cinfo->state != nullptr)
            cinfo->state->quality = std::clamp (quality, 1, 100);
    }

    void jpeg_start_compress (j_compress_ptr cinfo, boolean)
    {
        if (cinfo->state == nullptr || cinfo->dest == nullptr || cinfo->input_components != 3 ||
            cinfo->image_width == 0 || cinfo->image_height == 0 || cinfo->image_width > maximumSide ||
            cinfo->image_height > maximumSide)
        {
            raise ((j_common_ptr) cinfo);
            return;
        }
        // Holds the whole picture as packed RGB: 800 x 600 takes 1,440,000 bytes. A non-empty
        // buffer is also how the later calls know that compression was started.
        cinfo->state->rows.assign (size_t (cinfo->image_width) * cinfo->image_height * 3, 0);
        cinfo->next_scanline = 0;
        if (cinfo->dest->init_destination != nullptr)
            cinfo->dest->init_destination (cinfo);
    }

    JDIMENSION jpeg_write_scanlines (j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines)
    {
        if (cinfo->state == nullptr || cinfo->state->rows.empty())
        {
            raise ((j_common_ptr) cinfo);
            return 0;
        }
        const size_t stride = size_t (cinfo->image_width) * 3;
        JDIMENSION done = 0;
        for (; done < num_lines && cinfo->next_scanline < cinfo->image_height; ++done, ++cinfo->next_scanline)
            std::memcpy (cinfo->state->rows.data() + stride * cinfo->next_scanline, scanlines[done], stride);
        return done;
    }

    // Encodes only when every row has arrived. The destination is closed after the encoder, so
    // that term_destination can deliver what writeCallback left in the buffer.
    void jpeg_finish_compress (j_compress_ptr cinfo)
    {
        auto* s = cinfo->state;
        if (s == nullptr || s->rows.empty() || cinfo->next_scanline != cinfo->image_height)
        {
            raise ((j_common_ptr) cinfo);
            return;
        }
        if (stbi_write_jpg_to_func (writeCallback, cinfo, (int) cinfo->image_width, (int) cinfo->image_height,
                                    3, s->rows.data(), s->quality) == 0)
            raise ((j_common_ptr) cinfo);
        if (cinfo->dest->term_destination != nullptr)
            cinfo->dest->term_destination (cinfo);
    }

    void jpeg_destroy_compress (j_compress_ptr cinfo)
    {
        destroy (cinfo);
    }
}
