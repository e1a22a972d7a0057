#include "platform/draw/render.h"

#include "platform/draw/render_internal.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

// PNG files: read, and written whole (a cut file never replaces a good one), screenshots too.

namespace platform {
using namespace draw_detail;

namespace {

// An SDL stream that collects what is written into memory: the PNG encoder does not tell when a
// write to a file fails, so the file is written apart, with every write checked.
SDL_RWops* MemorySink(std::vector<unsigned char>& bytes)
{
    SDL_RWops* sink = SDL_AllocRW();
    if (!sink)
        return nullptr;
    sink->type = SDL_RWOPS_UNKNOWN;
    sink->hidden.unknown.data1 = &bytes;
    sink->size = [](SDL_RWops* rw) -> Sint64 {
        return static_cast<Sint64>(
            static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1)->size());
    };
    sink->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
        const auto size = static_cast<Sint64>(
            static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1)->size());
        // Only telling where the end is: the encoder writes straight through.
        return offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END) ? size : -1;
    };
    sink->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    sink->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
        auto& out = *static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1);
        const auto* from = static_cast<const unsigned char*>(data);
        out.insert(out.end(), from, from + size * count);
        return count;
    };
    sink->close = [](SDL_RWops* rw) {
        SDL_FreeRW(rw);
        return 0;
    };
    return sink;
}

// Writes `bytes` into the open file `fd` and closes it; false with `error` set when a write
// fails.
bool WriteAll(int fd, const std::vector<unsigned char>& bytes, std::string& error)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = wrote < 0 ? std::strerror(errno) : "nothing could be written";
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Writes `bytes` to `path`. A regular file (or a new one) gets them through a file beside it
// that takes its place only once every byte is on the disk: a full disk leaves no cut file, and
// an earlier file at `path` stays as it was; a link to a regular file keeps pointing at it.
// Anything else there (a FIFO, a terminal, /dev/null) is written into as it is, never replaced:
// the bytes are meant for whatever reads it.
bool WriteWhole(const std::filesystem::path& path, const std::vector<unsigned char>& bytes,
                std::string& error)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // Not waiting for a FIFO's reader: one that nothing reads from is an error.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = errno == ENXIO ? "nothing reads from it" : std::strerror(errno);
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return WriteAll(fd, bytes, error);
    }
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        const std::filesystem::path real = std::filesystem::canonical(path, ec);
        if (!ec)
            target = real;
    }
    std::filesystem::path partial = target;
    partial += ".partial";
    const int fd = ::open(partial.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes, error);
    if (written)
        std::filesystem::rename(partial, target, ec);
    if (!written || ec) {
        if (written)
            error = ec.message();
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

}

Image ReadPng(const std::filesystem::path& path, std::string& error)
{
    const SurfacePtr loaded(IMG_Load(path.c_str()));
    const SurfacePtr surface(
        loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0) : nullptr);
    if (!surface) {
        error = path.string() + ": not a readable PNG image (" + SDL_GetError() + ")";
        return {};
    }
    Image image;
    image.width = surface->w;
    image.height = surface->h;
    image.rgba.resize(static_cast<std::size_t>(surface->w) * surface->h * 4);
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    const auto rowBytes = static_cast<std::size_t>(surface->w) * 4;
    for (int y = 0; y < surface->h; ++y)
        std::memcpy(image.rgba.data() + y * rowBytes, pixels + y * surface->pitch, rowBytes);
    return image;
}

bool WritePng(const Image& image, const std::filesystem::path& path, std::string& error)
{
    // SDL only reads the pixels it is given here.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height, 32,
        image.width * 4, SDL_PIXELFORMAT_RGBA32));
    std::vector<unsigned char> png;
    SDL_RWops* sink = surface ? MemorySink(png) : nullptr;
    if (!sink || IMG_SavePNG_RW(surface.get(), sink, 1) != 0 || png.empty()) {
        error = SDL_GetError();
        return false;
    }
    return WriteWhole(path, png, error);
}

bool Display::SavePng(const std::filesystem::path& path)
{
    const Image image = ReadPixels();
    if (image.rgba.empty())
        return false;
    std::string error;
    if (!WritePng(image, path, error)) {
        m_impl->lastError = path.string() + ": cannot save the screenshot (" + error + ")";
        return false;
    }
    return true;
}

}
