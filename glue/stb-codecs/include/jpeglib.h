/* The part of libjpeg's interface the framework's JPEG loader uses, implemented over stb
   (glue/stb-codecs/CMakeLists.txt says why). The framework includes this inside its own namespace,
   so it names no other header. Errors go to err->error_exit, which the framework makes return; each
   call then leaves the object in a state the next calls accept. */
#pragma once

#ifdef __cplusplus
/* C linkage keeps the enclosing namespace out of the symbol names, so definitions compiled outside
   that namespace still link. */
extern "C"
{
#endif

    /* One byte wide, so converting a wider value keeps only its low byte: 256 would arrive as 0,
       which reads as FALSE. Changing the width also moves struct fields, so users and
       implementation must be rebuilt together. */
    typedef unsigned char boolean;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

    typedef unsigned char JSAMPLE;
    typedef JSAMPLE* JSAMPROW;
    typedef JSAMPROW* JSAMPARRAY;
    typedef unsigned int JDIMENSION;
    typedef unsigned char JOCTET;

#define JPOOL_PERMANENT 0
#define JPOOL_IMAGE 1
#define JPEG_HEADER_OK 1

    typedef enum
    {
        JCS_UNKNOWN,
        JCS_GRAYSCALE,
        JCS_RGB,
        JCS_YCbCr,
        JCS_CMYK,
        JCS_YCCK
    } J_COLOR_SPACE;

    typedef enum
    {
        JDCT_ISLOW,
        JDCT_IFAST,
        JDCT_FLOAT
    } J_DCT_METHOD;

    /* Declared ahead of the structs because the dependency is circular: the managers' callbacks
       take these pointers, while the structs hold pointers to the managers. */
    typedef struct jpeg_common_struct* j_common_ptr;
    typedef struct jpeg_decompress_struct* j_decompress_ptr;
    typedef struct jpeg_compress_struct* j_compress_ptr;

    struct jpeg_error_mgr
    {
        void (*error_exit) (j_common_ptr);
        void (*emit_message) (j_common_ptr, int);
        void (*output_message) (j_common_ptr);
        void (*format_message) (j_common_ptr, char*);
        void (*reset_error_mgr) (j_common_ptr);
        int msg_code;
    };

    /* Left incomplete here: users only carry the pointer, so the state behind it can change
       without altering the size of the public structs. */
    struct torvale_jpeg_state;

    struct jpeg_memory_mgr
    {
        void* (*alloc_small) (j_common_ptr, int pool_id, __SIZE_TYPE__ size);
        /* Returns a table of num_rows row pointers, the form the scanline calls take.
           samples_per_row counts samples, not pixels: an RGB row 640 pixels wide needs 640 * 3 =
           1920. */
        JSAMPARRAY (*alloc_sarray)
        (j_common_ptr, int pool_id, JDIMENSION samples_per_row, JDIMENSION num_rows);
    };

    struct jpeg_source_mgr
    {
        /* This pointer and bytes_in_buffer describe one window of unread input, so code that
           consumes bytes has to move both together. */
        const JOCTET* next_input_byte;
        __SIZE_TYPE__ bytes_in_buffer;
        void (*init_source) (j_decompress_ptr);
        boolean (*fill_input_buffer) (j_decompress_ptr);
        void (*skip_input_data) (j_decompress_ptr, long);
        boolean (*resync_to_restart) (j_decompress_ptr, int);
        void (*term_source) (j_decompress_ptr);
    };

    struct jpeg_destination_mgr
    {
        JOCTET* next_output_byte;
        __SIZE_TYPE__ free_in_buffer;
        void (*init_destination) (j_compress_ptr);
        boolean (*empty_output_buffer) (j_compress_ptr);
        void (*term_destination) (j_compress_ptr);
    };

/* Each struct that is passed as j_common_ptr must begin with exactly these fields in this order,
   because callbacks reach err or client_data through that cast. A new shared field belongs here,
   not in one of the structs. The last field has no semicolon; the place of use supplies it. */
#define TORVALE_JPEG_COMMON_FIELDS                                                                           \
    struct jpeg_error_mgr* err;                                                                              \
    struct jpeg_memory_mgr* mem;                                                                             \
    void* progress;                                                                                          \
    void* client_data;                                                                                       \
    boolean is_decompressor;                                                                                 \
    struct torvale_jpeg_state* state

    struct jpeg_common_struct
    {
        TORVALE_JPEG_COMMON_FIELDS;
    };

    struct jpeg_decompress_struct
    {
        TORVALE_JPEG_COMMON_FIELDS;
        struct jpeg_source_mgr* src;
        JDIMENSION image_width, image_height;
        int num_components;
        J_COLOR_SPACE out_color_space;
        /* Rows handed to jpeg_read_scanlines are sized from the output fields, output_width *
           output_components bytes, not from the image fields above. */
        JDIMENSION output_width, output_height;
        int output_components;
        JDIMENSION output_scanline;
    };

    struct jpeg_compress_struct
    {
        TORVALE_JPEG_COMMON_FIELDS;
        struct jpeg_destination_mgr* dest;
        /* The caller describes its pixels here before jpeg_set_defaults, which in libjpeg's
           contract reads in_color_space. */
        JDIMENSION image_width, image_height;
        int input_components;
        J_COLOR_SPACE in_color_space;
        boolean write_JFIF_header;
        unsigned short X_density, Y_density;
        J_DCT_METHOD dct_method;
        boolean optimize_coding;
        JDIMENSION next_scanline;
    };

    void jpeg_CreateDecompress (j_decompress_ptr cinfo, int version, __SIZE_TYPE__ struct_size);
    void jpeg_CreateCompress (j_compress_ptr cinfo, int version, __SIZE_TYPE__ struct_size);
/* A macro so that sizeof is taken in the caller's code and reports the struct layout the caller
   was compiled with. */
#define jpeg_create_decompress(cinfo)                                                                        \
    jpeg_CreateDecompress ((cinfo), 62, sizeof (struct jpeg_decompress_struct))
#define jpeg_create_compress(cinfo) jpeg_CreateCompress ((cinfo), 62, sizeof (struct jpeg_compress_struct))

    /* Decoding follows libjpeg's order: create, set err and src, read the header, choose
       out_color_space, start, read rows until output_scanline reaches output_height, finish,
       destroy. */
    int jpeg_read_header (j_decompress_ptr cinfo, boolean require_image);
    void jpeg_calc_output_dimensions (j_decompress_ptr cinfo);
    boolean jpeg_start_decompress (j_decompress_ptr cinfo);
    JDIMENSION jpeg_read_scanlines (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines);
    boolean jpeg_finish_decompress (j_decompress_ptr cinfo);
    void jpeg_destroy_decompress (j_decompress_ptr cinfo);
    /* Has the signature of jpeg_source_mgr's resync_to_restart, so a source manager can store it
       directly. */
    boolean jpeg_resync_to_restart (j_decompress_ptr cinfo, int desired);

    void jpeg_set_defaults (j_compress_ptr cinfo);
    /* Comes after jpeg_set_defaults in libjpeg's order, since the defaults include a quality of
       their own. */
    void jpeg_set_quality (j_compress_ptr cinfo, int quality, boolean force_baseline);
    void jpeg_start_compress (j_compress_ptr cinfo, boolean write_all_tables);
    JDIMENSION jpeg_write_scanlines (j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines);
    void jpeg_finish_compress (j_compress_ptr cinfo);
    void jpeg_destroy_compress (j_compress_ptr cinfo);

#ifdef __cplusplus
}
#endif
