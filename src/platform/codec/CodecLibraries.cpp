/*
 * Opens the JPEG, OpenJPEG and CharLS shared libraries at run time and hands out a table of
 * function pointers for each. An accessor names its table type and file; the shared template opens
 * the library at the first call, has the matching fillCodecEntries overload bind the symbols, and
 * returns the same result from then on. Callers must test the returned pointer for null before
 * using an entry.
 */
#include "platform/codec/internal/CodecLibraries.h"

#include <string>

#include "platform/os/DebugOutput.h"
#include "platform/os/DynamicLibrary.h"

namespace platform::codec::internal {

namespace {

// The number after ".so" is the library's binary interface version. The function types and
// structures the tables are built with must match it, so it cannot be changed alone.
constexpr const char* kJpegLibraryName = "libjpeg.so.62";
constexpr const char* kOpenJpegLibraryName = "libopenjp2.so.7";
constexpr const char* kCharlsLibraryName = "libcharls.so.2";

// The overloads differ only in their table type, which is how openedCodecLibrary picks one. Each
// string must be the exact exported symbol: jpeg_CreateDecompress and jpeg_CreateCompress are the
// real functions, while the lower-case create names in jpeglib.h are macros.
void fillCodecEntries(LibraryEntries& entries, JpegLibrary& t) {
    entries.entry("jpeg_std_error", t.std_error)
        .entry("jpeg_CreateDecompress", t.CreateDecompress)
        .entry("jpeg_CreateCompress", t.CreateCompress)
        .entry("jpeg_destroy_decompress", t.destroy_decompress)
        .entry("jpeg_destroy_compress", t.destroy_compress)
        .entry("jpeg_mem_src", t.mem_src)
        .entry("jpeg_read_header", t.read_header)
        .entry("jpeg_start_decompress", t.start_decompress)
        .entry("jpeg_read_scanlines", t.read_scanlines)
        .entry("jpeg_finish_decompress", t.finish_decompress)
        .entry("jpeg_stdio_dest", t.stdio_dest)
        .entry("jpeg_set_defaults", t.set_defaults)
        .entry("jpeg_set_quality", t.set_quality)
        .entry("jpeg_start_compress", t.start_compress)
        .entry("jpeg_write_scanlines", t.write_scanlines)
        .entry("jpeg_finish_compress", t.finish_compress);
}

// The read, skip and seek entries let a stream draw on the caller's own functions instead of a
// file. What get_cstr_info returns is released with destroy_cstr_info.
void fillCodecEntries(LibraryEntries& entries, OpenJpegLibrary& t) {
    entries.entry("opj_create_decompress", t.create_decompress)
        .entry("opj_destroy_codec", t.destroy_codec)
        .entry("opj_set_default_decoder_parameters", t.set_default_decoder_parameters)
        .entry("opj_set_error_handler", t.set_error_handler)
        .entry("opj_set_warning_handler", t.set_warning_handler)
        .entry("opj_set_info_handler", t.set_info_handler)
        .entry("opj_setup_decoder", t.setup_decoder)
        .entry("opj_stream_create", t.stream_create)
        .entry("opj_stream_destroy", t.stream_destroy)
        .entry("opj_stream_set_user_data", t.stream_set_user_data)
        .entry("opj_stream_set_user_data_length", t.stream_set_user_data_length)
        .entry("opj_stream_set_read_function", t.stream_set_read_function)
        .entry("opj_stream_set_skip_function", t.stream_set_skip_function)
        .entry("opj_stream_set_seek_function", t.stream_set_seek_function)
        .entry("opj_read_header", t.read_header)
        .entry("opj_decode", t.decode)
        .entry("opj_end_decompress", t.end_decompress)
        .entry("opj_image_destroy", t.image_destroy)
        .entry("opj_get_cstr_info", t.get_cstr_info)
        .entry("opj_destroy_cstr_info", t.destroy_cstr_info);
}

// These are the calls decodeJpegLs makes, in this order but for destroy, which comes last: source
// buffer, header, frame info, interleave mode, then decoding.
void fillCodecEntries(LibraryEntries& entries, CharlsLibrary& t) {
    entries.entry("charls_jpegls_decoder_create", t.decoder_create)
        .entry("charls_jpegls_decoder_destroy", t.decoder_destroy)
        .entry("charls_jpegls_decoder_set_source_buffer", t.decoder_set_source_buffer)
        .entry("charls_jpegls_decoder_read_header", t.decoder_read_header)
        .entry("charls_jpegls_decoder_get_frame_info", t.decoder_get_frame_info)
        .entry("charls_jpegls_decoder_get_interleave_mode", t.decoder_get_interleave_mode)
        .entry("charls_jpegls_decoder_decode_to_buffer", t.decoder_decode_to_buffer);
}

/// Logs why a codec library could not be opened; nothing when it was.
bool logCodecLoadFailure(const std::string& reason) {
    if (!reason.empty()) {
        errorOutput(reason + "\n");
    }
    // The constant result exists so that a static variable can be initialised with this call,
    // which makes it run once.
    return true;
}

/// The library's table, opened at the first call; a library that cannot be opened is logged
/// once, and its codec then fails.
template <typename Table> const Table* openedCodecLibrary(const char* fileName) {
    // Each Table type has its own pair of statics, initialised once even when threads arrive
    // together. fileName therefore counts only at the first call for a type, and two libraries
    // must not share one table type.
    static const OpenedEntryTable<Table>& library = openedEntryTable<Table>(
        fileName, std::string("The codec library ") + fileName + " could not be loaded: ", fillCodecEntries);
    // Must follow the line above, since it reads the reason from the opened library. Later calls
    // skip it, so a failure is not logged for every frame.
    static const bool logged = logCodecLoadFailure(library.reason());
    static_cast<void>(logged);
    return library.table();
}

} // namespace

const JpegLibrary* jpegLibrary() {
    return openedCodecLibrary<JpegLibrary>(kJpegLibraryName);
}

const OpenJpegLibrary* openJpegLibrary() {
    return openedCodecLibrary<OpenJpegLibrary>(kOpenJpegLibraryName);
}

const CharlsLibrary* charlsLibrary() {
    return openedCodecLibrary<CharlsLibrary>(kCharlsLibraryName);
}

} // namespace platform::codec::internal
