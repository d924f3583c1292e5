// Blocks (the standard block ABI of libBlocksRuntime) as C++ callables, both ways.
#pragma once

#include <Block.h>
#include <Block_private.h>

#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/objc/class_table.h"
#include "platform/objc/runtime.h"

namespace platform::objc {

namespace detail {

// A block made from a C++ callable: the block header, then the callable it calls.
template <typename R, typename... A>
struct CallableBlock {
  Block_layout layout;
  std::shared_ptr<std::function<R(A...)>> function;

  static R invoke(CallableBlock* self, A... arguments) { return (*self->function)(arguments...); }
  // The runtime copies the header bitwise; these copy and destroy the callable with it.
  static void copy(void* destination, void* source) {
    auto* to = static_cast<CallableBlock*>(destination);
    auto* from = static_cast<CallableBlock*>(source);
    new (&to->function) std::shared_ptr<std::function<R(A...)>>(from->function);
  }
  static void dispose(void* block) { static_cast<CallableBlock*>(block)->function.~shared_ptr(); }
  static Block_descriptor* descriptor() {
    static Block_descriptor descriptor{0, sizeof(CallableBlock), &copy, &dispose};
    return &descriptor;
  }
};

inline Block_layout* layoutOf(BlockPointer block) { return reinterpret_cast<Block_layout*>(block); }

// One owned copy of a block, released once when the last holder lets go.
class BlockCopy {
 public:
  explicit BlockCopy(BlockPointer block) : block_(_Block_copy(block)) {}
  ~BlockCopy() { _Block_release(block_); }
  BlockCopy(const BlockCopy&) = delete;
  BlockCopy& operator=(const BlockCopy&) = delete;
  void* get() const { return block_; }

 private:
  void* block_;
};

}  // namespace detail

// A new heap block (the caller owns one reference: release it with _Block_release, or hand it
// on with autoreleaseBlock) that calls `function`. R and A are the block's own types.
template <typename R, typename... A, typename F>
BlockPointer makeBlock(F function) {
  using Callable = detail::CallableBlock<R, A...>;
  Callable onStack{
      {_NSConcreteStackBlock, BLOCK_HAS_COPY_DISPOSE, 0,
       reinterpret_cast<void (*)(void*, ...)>(reinterpret_cast<void (*)()>(&Callable::invoke)),
       Callable::descriptor()},
      std::make_shared<std::function<R(A...)>>(std::move(function))};
  return static_cast<BlockPointer>(_Block_copy(&onStack));
}

// A C++ callable for a block argument: the block is copied once when it is kept and released
// once when the last copy of the callable goes away. An empty callable for a null block. A block
// made by makeBlock with the same signature gives back its own callable. Calls of a block that
// returns nothing run inside an autorelease pool.
template <typename R, typename... A>
std::function<R(A...)> functionFromBlock(BlockPointer block) {
  using Callable = detail::CallableBlock<R, A...>;
  if (!block) return {};
  if (detail::layoutOf(block)->descriptor == Callable::descriptor()) {
    return *reinterpret_cast<Callable*>(block)->function;
  }
  auto copy = std::make_shared<detail::BlockCopy>(block);
  return [copy](A... arguments) -> R {
    auto* layout = static_cast<Block_layout*>(copy->get());
    auto invoke =
        reinterpret_cast<R (*)(void*, A...)>(reinterpret_cast<void (*)()>(layout->invoke));
    if constexpr (std::is_void_v<R>) {
      AutoreleasePool pool;
      invoke(layout, arguments...);
    } else {
      return invoke(layout, arguments...);
    }
  };
}

// Calls `block` once with `arguments` (nothing for a null block).
template <typename R, typename... A>
R callBlock(BlockPointer block, A... arguments) {
  if (!block) return R();
  auto* layout = detail::layoutOf(block);
  return reinterpret_cast<R (*)(void*, A...)>(reinterpret_cast<void (*)()>(layout->invoke))(
      layout, arguments...);
}

}  // namespace platform::objc
