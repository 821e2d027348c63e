#pragma once
// Storage for large pictures. Fresh memory costs a page fault per page on first touch,
// which on a virtual machine outweighs the work done on the samples; mapping the whole buffer in
// one system call with its pages already present avoids that.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

class PageBuffer {
 public:
  PageBuffer() = default;
  // `size` writable bytes, uninitialised.
  static PageBuffer allocate(std::size_t size);

  PageBuffer(PageBuffer&& other) noexcept { swap(other); }
  PageBuffer& operator=(PageBuffer&& other) noexcept {
    PageBuffer gone(std::move(*this));
    swap(other);
    return *this;
  }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer();

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  void swap(PageBuffer& other) noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped, 0 when the bytes live in `vector_`
  std::vector<std::uint8_t> vector_;
};

}  // namespace host
