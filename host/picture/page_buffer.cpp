/*
 * Gets large buffers from an anonymous mapping and small ones, or those whose mapping failed, from
 * a vector; `mapped_` records which, so that only mappings are unmapped.
 */
#include "host/picture/page_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace host {
namespace {
// Below this a plain allocation is as cheap.
constexpr std::size_t map_threshold = std::size_t{256} << 10;
}  // namespace

PageBuffer PageBuffer::allocate(std::size_t size) {
  PageBuffer buffer;
  if (size >= map_threshold) {
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (at != MAP_FAILED) {
      buffer.data_ = static_cast<std::uint8_t*>(at);
      buffer.size_ = buffer.mapped_ = size;
      return buffer;
    }
  }
  buffer.vector_.resize(size);
  buffer.data_ = buffer.vector_.data();
  buffer.size_ = size;
  return buffer;
}

PageBuffer::~PageBuffer() {
  if (mapped_) ::munmap(data_, mapped_);
}

void PageBuffer::swap(PageBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(mapped_, other.mapped_);
  // Swapping vectors keeps their elements in place, so the `data_` pointers exchanged above still
  // point at the right bytes.
  std::swap(vector_, other.vector_);
}

}  // namespace host
