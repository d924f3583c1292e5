// PNG bytes of a rendered image when memory runs out while they are encoded: the failure comes
// back as std::bad_alloc once libpng has returned, never through libpng's own code (which would
// leave what it holds for the stream behind). A process of its own: it replaces the global
// allocation functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "platform/ui/ui.h"

#if defined(__SANITIZE_THREAD__)
#define PNG_MEMORY_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PNG_MEMORY_TEST_UNDER_TSAN 1
#endif
#endif

namespace {

// While set, allocations through operator new on this thread fail.
thread_local bool tFailing = false;

}  // namespace

#ifndef PNG_MEMORY_TEST_UNDER_TSAN
// ThreadSanitizer's runtime brings its own allocation functions, which cannot be replaced.
void* operator new(std::size_t size) {
  if (tFailing) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#endif

namespace {

TEST(PNGData, RunningOutOfMemoryIsThrownAfterTheEncoderReturns) {
#ifdef PNG_MEMORY_TEST_UNDER_TSAN
  GTEST_SKIP() << "the allocation functions cannot be replaced under ThreadSanitizer";
#endif
  platform::ui::LayoutTree tree;
  tree.size = {40, 30};
  tree.root.frame = {0, 0, 40, 30};
  tree.root.drawing = platform::ui::ShapeDrawing{platform::ui::ShapeDrawing::Shape::rectangle,
                                                 platform::ui::Color::black, std::nullopt, 0};
  auto image = platform::ui::render(tree);
  ASSERT_TRUE(image);
  tFailing = true;
  EXPECT_THROW(image->pngData(), std::bad_alloc);
  tFailing = false;
  // Nothing is left half done: the same image streams whole afterwards.
  const std::string png = image->pngData();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
