// make-png: writes a PNG of about a given size (noise does not compress), for demos and benchmarks.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "platform/cli/command_line.h"

int main(int argc, char** argv) {
  double bytes = 0;
  std::string out;
  CLI::App app{"Writes a noisy RGBA PNG of roughly BYTES bytes.", "make-png"};
  platform::cli::configure(app, "Exit status: 0 written, 1 cannot write, 2 bad usage.");
  app.add_option("BYTES", bytes, "the file's size, from 1024 to 1e9 bytes")
      ->required()
      ->check(platform::cli::NumberIn(1024, 1e9, "bytes", /*lowIncluded=*/true));
  app.add_option("OUT.png", out, "the file to write")->required()->check(platform::cli::NotEmpty());
  if (auto status = platform::cli::parse(app, argc, argv)) return *status;
  // Opaque noise costs about 3 bytes a pixel after compression.
  const int side = static_cast<int>(std::sqrt(bytes / 3.0));
  // A square of side ⌊√(bytes/3)⌋ pixels: 3e6 bytes gives 1000×1000, and the smallest size
  // allowed, 1024, gives 18×18.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // A fixed seed gives the same pixels for the same BYTES on every run.
  std::mt19937 random(42);
  for (int y = 0; y < side; ++y) {
    // Rows start every `stride` bytes, which may exceed side × 4, so each row is found from the
    // stride.
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
    // ARGB32 pixels are native-endian words with alpha in the top byte; forcing it to 0xff keeps
    // every pixel opaque, so the premultiplied colours stay valid.
    for (int x = 0; x < side; ++x) row[x] = random() | 0xff000000u;
  }
  // Tells cairo its data was written directly, which it needs before it reads the surface again.
  cairo_surface_mark_dirty(surface);
  const cairo_status_t status = cairo_surface_write_to_png(surface, out.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::cerr << "make-png: cannot write " << out << ": " << cairo_status_to_string(status) << "\n";
    return 1;
  }
  return 0;
}
