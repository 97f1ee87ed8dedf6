// An array that is dimensioned and released at run time, as the term
// tables are. Dimensioning one that exists is error 10; an index outside
// its bounds, or any use while it is released, is error 9.
#pragma once

#include <source_location>
#include <vector>

#include "services/errors.h"

namespace qx {

template <typename T>
class DynamicArray {
 public:
  // Creates the array with indices 0 to upperBound, every element 0.
  void Dim(int upperBound, std::source_location where = std::source_location::current()) {
    if (dimensioned_) Fail(err::kDuplicateDefinition, where);
    if (upperBound < 0) Fail(err::kIllegalFunctionCall, where);
    elements_.assign(static_cast<std::size_t>(upperBound) + 1, T{});
    dimensioned_ = true;
  }
  void Erase() {
    elements_.clear();
    dimensioned_ = false;
  }
  bool Dimensioned() const { return dimensioned_; }
  int UpperBound() const { return static_cast<int>(elements_.size()) - 1; }

  T& operator[](int index) { return elements_[Checked(index)]; }
  const T& operator[](int index) const { return elements_[Checked(index)]; }

 private:
  std::size_t Checked(int index, std::source_location where = std::source_location::current()) const {
    if (!dimensioned_ || index < 0 || index > UpperBound()) Fail(err::kSubscriptOutOfRange, where);
    return static_cast<std::size_t>(index);
  }

  std::vector<T> elements_;
  bool dimensioned_ = false;
};

}  // namespace qx
