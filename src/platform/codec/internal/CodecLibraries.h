#pragma once

// The codec libraries (libjpeg-turbo, OpenJPEG, CharLS) are opened at the first frame or file
// that needs them, not by the program's loader, so that a start that decodes nothing maps none
// of them. Each table is opened once; null when its library cannot be loaded, which is said
// once on the debug output with the loader's reason.

#include <cstdio>

#include <charls/charls.h>
#include <jpeglib.h>
#include <openjpeg.h>

namespace platform::codec::internal {

/// libjpeg-turbo's entries (the library's names without "jpeg_"; the create macros' functions).
struct JpegLibrary {
    decltype(&::jpeg_std_error) std_error;
    decltype(&::jpeg_CreateDecompress) CreateDecompress;
    decltype(&::jpeg_CreateCompress) CreateCompress;
    decltype(&::jpeg_destroy_decompress) destroy_decompress;
    decltype(&::jpeg_destroy_compress) destroy_compress;
    decltype(&::jpeg_mem_src) mem_src;
    decltype(&::jpeg_read_header) read_header;
    decltype(&::jpeg_start_decompress) start_decompress;
    decltype(&::jpeg_read_scanlines) read_scanlines;
    decltype(&::jpeg_finish_decompress) finish_decompress;
    decltype(&::jpeg_stdio_dest) stdio_dest;
    decltype(&::jpeg_set_defaults) set_defaults;
    decltype(&::jpeg_set_quality) set_quality;
    decltype(&::jpeg_start_compress) start_compress;
    decltype(&::jpeg_write_scanlines) write_scanlines;
    decltype(&::jpeg_finish_compress) finish_compress;
};

/// OpenJPEG's entries (the library's names without "opj_").
struct OpenJpegLibrary {
    decltype(&::opj_create_decompress) create_decompress;
    decltype(&::opj_destroy_codec) destroy_codec;
    decltype(&::opj_set_default_decoder_parameters) set_default_decoder_parameters;
    decltype(&::opj_set_error_handler) set_error_handler;
    decltype(&::opj_set_warning_handler) set_warning_handler;
    decltype(&::opj_set_info_handler) set_info_handler;
    decltype(&::opj_setup_decoder) setup_decoder;
    decltype(&::opj_stream_create) stream_create;
    decltype(&::opj_stream_destroy) stream_destroy;
    decltype(&::opj_stream_set_user_data) stream_set_user_data;
    decltype(&::opj_stream_set_user_data_length) stream_set_user_data_length;
    decltype(&::opj_stream_set_read_function) stream_set_read_function;
    decltype(&::opj_stream_set_skip_function) stream_set_skip_function;
    decltype(&::opj_stream_set_seek_function) stream_set_seek_function;
    decltype(&::opj_read_header) read_header;
    decltype(&::opj_decode) decode;
    decltype(&::opj_end_decompress) end_decompress;
    decltype(&::opj_image_destroy) image_destroy;
    decltype(&::opj_get_cstr_info) get_cstr_info;
    decltype(&::opj_destroy_cstr_info) destroy_cstr_info;
};

/// CharLS's decoder entries (the library's names without "charls_jpegls_").
struct CharlsLibrary {
    decltype(&::charls_jpegls_decoder_create) decoder_create;
    decltype(&::charls_jpegls_decoder_destroy) decoder_destroy;
    decltype(&::charls_jpegls_decoder_set_source_buffer) decoder_set_source_buffer;
    decltype(&::charls_jpegls_decoder_read_header) decoder_read_header;
    decltype(&::charls_jpegls_decoder_get_frame_info) decoder_get_frame_info;
    decltype(&::charls_jpegls_decoder_get_interleave_mode) decoder_get_interleave_mode;
    decltype(&::charls_jpegls_decoder_decode_to_buffer) decoder_decode_to_buffer;
};

const JpegLibrary* jpegLibrary();
const OpenJpegLibrary* openJpegLibrary();
const CharlsLibrary* charlsLibrary();

/// The entries, for code past the check that its library is loaded.
inline const JpegLibrary& libjpeg() {
    return *jpegLibrary();
}
inline const OpenJpegLibrary& libopenjpeg() {
    return *openJpegLibrary();
}
inline const CharlsLibrary& libcharls() {
    return *charlsLibrary();
}

} // namespace platform::codec::internal
