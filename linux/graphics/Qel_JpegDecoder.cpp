// JPEG decoding with libjpeg(-turbo): scaled by the decoder as far as the
// target allows, the rest by the row sink.
#include "graphics/Qel_ImageCodecs.hpp"
#include "graphics/Qel_ImageOrientation.hpp"

#include "Qel_PlatformBitmap.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace Qel
{

namespace ImageCodecs
{

namespace
{

struct JpegError
{
    jpeg_error_mgr fManager;
    std::jmp_buf fJump;
    char fMessage[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info)
{
    JpegError* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->fMessage);
    std::longjmp(err->fJump, 1);
}

void JpegSilence(j_common_ptr, int) {}

void InitErrors(jpeg_decompress_struct& info, JpegError& err)
{
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&err.fManager);
    err.fManager.error_exit = &JpegErrorExit;
    err.fManager.emit_message = &JpegSilence;
    err.fMessage[0] = '\0';
}

// The smallest scale M/8 libjpeg can decode at whose result is not below
// the target on either side.
unsigned JpegScale(std::uint32_t w, std::uint32_t h, std::uint32_t targetW, std::uint32_t targetH)
{
    for (unsigned m = 1; m < 8; ++m)
    {
        if ((std::uint64_t(w) * m + 7) / 8 >= targetW && (std::uint64_t(h) * m + 7) / 8 >= targetH)
        {
            return m;
        }
    }
    return 8;
}

} // namespace

bool IsJpeg(const std::uint8_t* data, std::size_t size)
{
    return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool ReadJpegSize(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                  std::uint32_t& height)
{
    width = height = 0;
    if (!IsJpeg(data, size))
    {
        return false;
    }
    jpeg_decompress_struct info;
    JpegError err;
    InitErrors(info, err);
    if (setjmp(err.fJump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    width = info.image_width;
    height = info.image_height;
    jpeg_destroy_decompress(&info);
    return width > 0 && height > 0;
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, ImageRowSink& sink,
                std::uint32_t targetW, std::uint32_t targetH, int& orientation, std::string* error)
{
    // Everything the error jump may skip lives before setjmp; no C++ object
    // is made between it and the last libjpeg call.
    jpeg_decompress_struct info;
    JpegError err;
    InitErrors(info, err);
    JSAMPROW row = nullptr;
    if (setjmp(err.fJump))
    {
        std::free(row);
        jpeg_destroy_decompress(&info);
        if (error)
        {
            *error = err.fMessage;
        }
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    orientation = PlatformBitmap::kUp;
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
    {
        if (m->marker == JPEG_APP0 + 1)
        {
            orientation = ImageOrientation::FromExifBlock(m->data, m->data_length);
            break;
        }
    }
    const std::uint32_t fullW = info.image_width;
    const std::uint32_t fullH = info.image_height;
    if (!ImageLimits::StoredSizeIsUsable(fullW, fullH, error))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The target is the reduced size of the whole stored image; scale the
    // decoder down as far as it stays at or above it.
    ImageLimits::FitTarget(fullW, fullH, targetW, targetH);
    const std::uint32_t wantW = targetW ? targetW : fullW;
    const std::uint32_t wantH = targetH ? targetH : fullH;
    info.scale_num = JpegScale(fullW, fullH, wantW, wantH);
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    row = static_cast<JSAMPROW>(std::malloc(std::size_t(info.output_width) * 4));
    if (!row || !sink.Begin(info.output_width, info.output_height, wantW, wantH, error))
    {
        std::free(row);
        jpeg_destroy_decompress(&info);
        if (error && error->empty())
        {
            *error = "not enough memory to decode the image";
        }
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        jpeg_read_scanlines(&info, &row, 1);
        sink.AddRow(row);
    }
    jpeg_finish_decompress(&info);
    std::free(row);
    row = nullptr;
    sink.End();
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace ImageCodecs

} // namespace Qel
