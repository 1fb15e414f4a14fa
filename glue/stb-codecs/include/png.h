/* The part of libpng's interface the framework's PNG loader uses, implemented over stb
   (glue/stb-codecs/CMakeLists.txt says why). The framework includes this inside its own namespace,
   so it names no other header. */
#pragma once

#ifdef __cplusplus
/* As C functions these keep plain symbol names even when the header is included inside a
   namespace. */
extern "C"
{
#endif

#define PNG_LIBPNG_VER_STRING "1.6.39"

#define PNG_COLOR_MASK_PALETTE 1
#define PNG_COLOR_MASK_COLOR 2
#define PNG_COLOR_MASK_ALPHA 4
#define PNG_COLOR_TYPE_GRAY 0
/* The colour types are sums of the mask bits, so a property can be tested with &: palette is 2 | 1
   = 3, RGB with alpha is 2 | 4 = 6, and plain gray is 0 with no bit set. */
#define PNG_COLOR_TYPE_PALETTE (PNG_COLOR_MASK_COLOR | PNG_COLOR_MASK_PALETTE)
#define PNG_COLOR_TYPE_RGB (PNG_COLOR_MASK_COLOR)
#define PNG_COLOR_TYPE_RGB_ALPHA (PNG_COLOR_MASK_COLOR | PNG_COLOR_MASK_ALPHA)
#define PNG_COLOR_TYPE_GRAY_ALPHA (PNG_COLOR_MASK_ALPHA)
#define PNG_INTERLACE_NONE 0
#define PNG_COMPRESSION_TYPE_BASE 0
#define PNG_FILTER_TYPE_BASE 0
#define PNG_FILLER_AFTER 1
/* A bit for png_get_valid, whose result is tested for being non-zero rather than compared with 1. */
#define PNG_INFO_tRNS 0x0010U

    typedef unsigned char png_byte;
    typedef png_byte* png_bytep;
    typedef png_byte** png_bytepp;
    typedef unsigned int png_uint_32;
    typedef __SIZE_TYPE__ png_size_t;
    typedef const char* png_const_charp;

    typedef struct png_color_8_struct
    {
        png_byte red, green, blue, gray, alpha;
    } png_color_8;
    typedef png_color_8* png_color_8p;

    /* index applies to palette images. The colour members are 16 bits wide so that they can hold a
       sample of any PNG bit depth. */
    typedef struct png_color_16_struct
    {
        png_byte index;
        unsigned short red, green, blue, gray;
    } png_color_16;
    typedef png_color_16* png_color_16p;

    struct torvale_png_state;

    /* error_ptr is what the framework's error handler jumps through (it leaves PNG_SETJMP_SUPPORTED off). */
    typedef struct png_struct_def
    {
        void* error_ptr;
        struct torvale_png_state* state;
    } png_struct;
    typedef png_struct* png_structp;
    typedef png_struct** png_structpp;

    /* One int cannot carry an image's properties, so the calls that take a png_infop need another
       place for them. The member is there because standard C does not allow an empty struct. */
    typedef struct png_info_def
    {
        int unused;
    } png_info;
    typedef png_info* png_infop;
    typedef png_info** png_infopp;

    /* Serves both reading and writing. It returns nothing, so a callback that cannot move all the
       bytes has no result to say so with and must report through the error function. */
    typedef void (*png_rw_ptr) (png_structp, png_bytep, png_size_t);
    typedef void (*png_flush_ptr) (png_structp);
    typedef void (*png_error_ptr) (png_structp, png_const_charp);

    png_structp png_create_read_struct (png_const_charp version, void* error_ptr, png_error_ptr error_fn,
                                        png_error_ptr warn_fn);
    png_structp png_create_write_struct (png_const_charp version, void* error_ptr, png_error_ptr error_fn,
                                         png_error_ptr warn_fn);
    png_infop png_create_info_struct (png_structp png);
    /* Takes the addresses of the caller's pointers, which allows them to be cleared along with the
       objects; libpng does this. */
    void png_destroy_read_struct (png_structpp png, png_infopp info, png_infopp end_info);
    void png_destroy_write_struct (png_structpp png, png_infopp info);
    void png_set_error_fn (png_structp png, void* error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn);
    void* png_get_io_ptr (png_structp png);

    /* io_ptr is the caller's own context, which the callback gets back through png_get_io_ptr. */
    void png_set_read_fn (png_structp png, void* io_ptr, png_rw_ptr read_fn);
    /* Reading follows libpng's order: set the read function, read the info, query the header,
       request transformations, read the image, read the end. Transformations requested after the
       rows are read would come too late for them. */
    void png_read_info (png_structp png, png_infop info);
    png_uint_32 png_get_IHDR (png_structp png, png_infop info, png_uint_32* width, png_uint_32* height,
                              int* bit_depth, int* color_type, int* interlace_type, int* compression_type,
                              int* filter_type);
    png_uint_32 png_get_valid (png_structp png, png_infop info, png_uint_32 flag);
    png_uint_32 png_get_tRNS (png_structp png, png_infop info, png_bytep* trans_alpha, int* num_trans,
                              png_color_16p* trans_color);
    void png_set_strip_16 (png_structp png);
    void png_set_expand (png_structp png);
    void png_set_gray_to_rgb (png_structp png);
    /* With PNG_FILLER_AFTER the added byte follows the colour, so 8-bit RGB becomes RGBA and a row
       of 10 pixels grows from 30 to 40 bytes. The caller's rows need room for that. */
    void png_set_add_alpha (png_structp png, png_uint_32 filler, int flags);
    /* rows holds one pointer for each image row, so the caller can order them freely or leave
       padding between them. */
    void png_read_image (png_structp png, png_bytepp rows);
    void png_read_end (png_structp png, png_infop info);

    /* Writing mirrors reading: set the write function, describe the image with png_set_IHDR, write
       the info, then the rows, then the end. */
    void png_set_write_fn (png_structp png, void* io_ptr, png_rw_ptr write_fn, png_flush_ptr flush_fn);
    void png_set_IHDR (png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int bit_depth,
                       int color_type, int interlace_type, int compression_type, int filter_type);
    void png_set_sBIT (png_structp png, png_infop info, png_color_8p sig_bit);
    void png_write_info (png_structp png, png_infop info);
    void png_set_shift (png_structp png, png_color_8p true_bits);
    void png_set_packing (png_structp png);
    void png_write_rows (png_structp png, png_bytepp rows, png_uint_32 num_rows);
    void png_write_end (png_structp png, png_infop info);

#ifdef __cplusplus
}
#endif
