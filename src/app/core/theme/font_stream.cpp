// Font files read through a stream instead of mapped whole.
//
// FreeType maps a font file and reads its tables and glyphs from the mapping;
// each page it touches (and the pages the kernel maps around it) stays
// resident for the life of the process. A CJK face is a 19 MB collection
// whose glyphs lie far apart, so a screen of Chinese text kept several MiB of
// it mapped. Qt opens system fonts with FT_New_Face; this definition, in the
// executable, takes its place and opens the file as a stream read with
// pread, so only the tables FreeType keeps and the glyphs being loaded are in
// memory, as copies on the heap.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
// FreeType reads a stream in small pieces: two or three bytes at a time
// while it parses a face's tables, and for each glyph it loads a few bytes
// from each of four places (the glyph's offset, its outline, its horizontal
// and vertical metrics). Small reads are served from a few windows of the
// file, each read at once and the least recently used one read again;
// larger reads go straight to the caller's buffer.
constexpr unsigned long kWindow = 4096;
constexpr int kWindows = 4;

struct Window {
    unsigned long at = 0;
    unsigned long length = 0;
    unsigned long lastUse = 0;
    unsigned char bytes[kWindow];
};

struct FileStream {
    FT_StreamRec rec;  // first, so that the FT_Stream is the FileStream
    unsigned long uses = 0;
    Window windows[kWindows];
};

unsigned long readFile(int fd, unsigned long offset, unsigned char *buffer, unsigned long count)
{
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char *buffer, unsigned long count)
{
    if (count == 0)  // a seek: 0 when it is within the file
        return offset > stream->size ? 1 : 0;
    const int fd = int(stream->descriptor.value);
    if (count > kWindow / 4)
        return readFile(fd, offset, buffer, count);
    auto *file = reinterpret_cast<FileStream *>(stream);
    Window *window = nullptr;
    for (Window &w : file->windows) {
        if (w.length > 0 && offset >= w.at && offset + count <= w.at + w.length) {
            window = &w;
            break;
        }
    }
    if (!window) {
        window = std::min_element(std::begin(file->windows), std::end(file->windows),
                                  [](const Window &a, const Window &b) { return a.lastUse < b.lastUse; });
        window->at = offset;
        window->length = readFile(fd, offset, window->bytes, kWindow);
    }
    window->lastUse = ++file->uses;
    const unsigned long from = offset - window->at;
    const unsigned long n = from < window->length ? std::min(count, window->length - from) : 0;
    std::memcpy(buffer, window->bytes + from, n);
    return n;
}

void closeStream(FT_Stream stream)
{
    ::close(int(stream->descriptor.value));
    std::free(reinterpret_cast<FileStream *>(stream));
}
}  // namespace

extern "C" FT_Error FT_New_Face(FT_Library library, const char *path, FT_Long index, FT_Face *face)
{
    if (!path)
        return FT_Err_Invalid_Argument;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FT_Err_Cannot_Open_Resource;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return FT_Err_Cannot_Open_Stream;
    }
    auto *file = static_cast<FileStream *>(std::calloc(1, sizeof(FileStream)));
    if (!file) {
        ::close(fd);
        return FT_Err_Out_Of_Memory;
    }
    FT_Stream stream = &file->rec;
    stream->size = static_cast<unsigned long>(st.st_size);
    stream->descriptor.value = fd;
    stream->read = readAt;
    stream->close = closeStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    // FreeType closes the stream, and so frees it, when the face goes or
    // when opening fails.
    return FT_Open_Face(library, &args, index, face);
}
