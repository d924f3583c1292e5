// make-png: writes a PNG of about a given size (noise does not compress), for demos and benchmarks.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << "usage: make-png BYTES OUT.png\n"
              << "Writes a noisy RGBA PNG of roughly BYTES bytes (at least 1 KB).\n";
    return 0;
  }
  if (argc != 3) {
    std::cerr << "make-png: expected BYTES and OUT.png (see --help)\n";
    return 2;
  }
  char* end = nullptr;
  const double bytes = std::strtod(argv[1], &end);
  if (*end != '\0' || !(bytes >= 1024) || bytes > 1e9) {
    std::cerr << "make-png: BYTES must be a number from 1024 to 1e9\n";
    return 2;
  }
  // Opaque noise costs about 3 bytes a pixel after compression.
  const int side = static_cast<int>(std::sqrt(bytes / 3.0));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::mt19937 random(42);
  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
    for (int x = 0; x < side; ++x) row[x] = random() | 0xff000000u;
  }
  cairo_surface_mark_dirty(surface);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::cerr << "make-png: cannot write " << argv[2] << ": " << cairo_status_to_string(status) << "\n";
    return 1;
  }
  return 0;
}
