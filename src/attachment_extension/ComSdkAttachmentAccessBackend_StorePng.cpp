// PNG encoding of thumbnails with libpng. libpng leaves an error through its error function,
// which must not return: png_errorfn jumps back to the setjmp in encodeRows. Between that
// setjmp and the jump only C frames and objects without destructors are alive, so the jump
// skips no destructor.

#include "ComSdkAttachmentAccessBackend.h"
#include "ThumbnailRecord.h"
#include "communication-sdk/Attachment.h"

#include <QDebug>
#include <QImage>
#include <algorithm>
#include <csetjmp>
#include <new>
#include <png.h>
#include <string>
#include <vector>

namespace {

struct PngErrorContext {
    bool failed = false;
    const std::string* attachmentId = nullptr;
};

[[noreturn]] void png_errorfn(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngErrorContext*>(png_get_error_ptr(png));
    context->failed = true;
    qInfo() << "Thumbnail generation failed for attachment" << QString::fromStdString(*context->attachmentId)
            << "with" << message;
    png_longjmp(png, 1);
}

void PngWriteToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<vantorel::SecureBytes*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        output->insert(output->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Outside the handler: the error function does not return.
    if (!grown) {
        png_error(png, "out of memory");
    }
}

void PngFlush(png_structp) {}

// Appends the PNG file of the RGBA rows to the output; false when libpng reported an error.
bool encodeRows(png_bytepp rows, png_uint_32 width, png_uint_32 height, vantorel::SecureBytes* output,
                PngErrorContext* context) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, png_errorfn, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, output, PngWriteToBuffer, PngFlush);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return !context->failed;
}

} // namespace

ComSdkAttachmentAccessBackend::Answer ComSdkAttachmentAccessBackend::StorePng(const Request& request,
                                                                              const QImage& image) {
    const std::string attachmentId = request.attachment->getAttachmentId();
    PngErrorContext context{.attachmentId = &attachmentId};
    // The header's place, filled in below.
    vantorel::SecureBytes record(kThumbnailHeaderLength, 0);
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    bool encoded = false;
    if (!rgba.isNull()) {
        std::vector<png_bytep> rows(std::size_t(rgba.height()));
        for (int y = 0; y < rgba.height(); ++y) {
            rows[std::size_t(y)] = const_cast<png_bytep>(rgba.constScanLine(y));
        }
        encoded = encodeRows(rows.data(), png_uint_32(rgba.width()), png_uint_32(rgba.height()), &record, &context);
    }
    const vantorel::SecureBytes header = MakeThumbnailHeader(!encoded);
    if (encoded) {
        std::copy(header.begin(), header.end(), record.begin());
    } else {
        record = header;
    }
    StoreBuffer(request, record);
    return {.body = std::move(record), .readPosition = qint64(kThumbnailHeaderLength)};
}
