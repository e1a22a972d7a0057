/* Rasterises an SVG picture into a square of SIZE x SIZE pixels of straight RGBA, with the SVG
 * rasteriser that draws the game's art (nanosvg, as SDL_image carries it), centred and scaled to
 * fit. The build makes the page's icons with it (tools/web/make_site.mjs writes the PNG files).
 * Usage: rasterise IN.svg OUT.rgba SIZE */
#define NANOSVG_IMPLEMENTATION
#define NANOSVGRAST_IMPLEMENTATION
/* SDL_image's copy names SDL's calling convention for its sort callback. */
#define SDLCALL
#define HAVE_STDIO_H
#include <stdio.h>
#include <stdlib.h>

#include <nanosvg.h>
#include <nanosvgrast.h>

int main(int argc, char** argv)
{
    if (argc != 4 || atoi(argv[3]) <= 0 || atoi(argv[3]) > 4096) {
        fprintf(stderr, "usage: rasterise IN.svg OUT.rgba SIZE (1 to 4096)\n");
        return 2;
    }
    const int size = atoi(argv[3]);
    NSVGimage* image = nsvgParseFromFile(argv[1], "px", 96.0f);
    if (image == NULL || image->width <= 0 || image->height <= 0) {
        fprintf(stderr, "rasterise: %s is not a readable SVG picture\n", argv[1]);
        return 1;
    }
    const float wide = image->width > image->height ? image->width : image->height;
    const float scale = (float)size / wide;
    unsigned char* pixels = calloc((size_t)size * size, 4);
    NSVGrasterizer* rasteriser = nsvgCreateRasterizer();
    if (pixels == NULL || rasteriser == NULL) {
        fprintf(stderr, "rasterise: out of memory\n");
        return 1;
    }
    nsvgRasterize(rasteriser, image, (size - image->width * scale) / 2,
                  (size - image->height * scale) / 2, scale, pixels, size, size, size * 4);
    FILE* out = fopen(argv[2], "wb");
    const size_t bytes = (size_t)size * size * 4;
    if (out == NULL || fwrite(pixels, 1, bytes, out) != bytes || fclose(out) != 0) {
        fprintf(stderr, "rasterise: cannot write %s\n", argv[2]);
        return 1;
    }
    nsvgDeleteRasterizer(rasteriser);
    nsvgDelete(image);
    free(pixels);
    return 0;
}
