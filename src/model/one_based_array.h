// An owned array indexed from 1 to its extent, with the "allocated / not
// allocated" state of the model's arrays. Allocation leaves the elements
// uninitialised (nothing touches the memory); allocating twice or releasing an
// array that is not allocated is a fatal error, and so is running out of
// memory.
#pragma once

#include "system/process.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string>

namespace boolsaxs {

template <typename T>
class OneBasedArray {
public:
    // Allocates elements 1..extent; a negative extent is taken as 0.
    void Allocate(long long extent, const char* name = "array") {
        if (allocated_) FailRun(std::string("internal error: ") + name + " is already allocated");
        const std::size_t n = extent > 0 ? static_cast<std::size_t>(extent) : 0;
        data_.reset(new (std::nothrow) T[n > 0 ? n : 1]);
        if (!data_) FailRun(std::string("out of memory allocating ") + name);
        size_ = n;
        allocated_ = true;
    }

    void Release(const char* name = "array") {
        if (!allocated_) FailRun(std::string("internal error: ") + name + " is not allocated");
        data_.reset();
        size_ = 0;
        allocated_ = false;
    }

    bool allocated() const { return allocated_; }
    std::size_t size() const { return size_; }

    T& operator()(long long i) { return data_[static_cast<std::size_t>(i - 1)]; }
    const T& operator()(long long i) const { return data_[static_cast<std::size_t>(i - 1)]; }

    // Element 1 as a plain pointer, for library calls that take a C array.
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
    bool allocated_ = false;
};

}  // namespace boolsaxs
