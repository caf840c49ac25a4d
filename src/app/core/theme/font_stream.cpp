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

#include <cerrno>
#include <cstdlib>

namespace {
unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char *buffer, unsigned long count)
{
    if (count == 0)  // a seek: 0 when it is within the file
        return offset > stream->size ? 1 : 0;
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = ::pread(int(stream->descriptor.value), buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

void closeStream(FT_Stream stream)
{
    ::close(int(stream->descriptor.value));
    std::free(stream);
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
    auto *stream = static_cast<FT_Stream>(std::calloc(1, sizeof(FT_StreamRec)));
    if (!stream) {
        ::close(fd);
        return FT_Err_Out_Of_Memory;
    }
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
