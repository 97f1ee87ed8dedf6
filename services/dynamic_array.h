// An array that is dimensioned and released at run time, as the term
// tables are. Dimensioning one that exists is error 10; an index outside
// its bounds, or any use while it is released, is error 9.
#pragma once

#include <source_location>
#include <vector>

#include "services/errors.h"

namespace qx {

// An index into a DynamicArray with the position of the step that uses it:
// made implicitly from an int where the array is indexed.
struct Subscript {
  Subscript(int value, StepPosition where = std::source_location::current()) : index(value), position(where) {}
  int index;
  StepPosition position;
};

template <typename T>
class DynamicArray {
 public:
  // Creates the array with indices 0 to upperBound, every element 0.
  void Dim(int upperBound, StepPosition where = std::source_location::current()) {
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

  T& operator[](Subscript at) { return elements_[Checked(at)]; }
  const T& operator[](Subscript at) const { return elements_[Checked(at)]; }

 private:
  std::size_t Checked(const Subscript& at) const {
    if (!dimensioned_ || at.index < 0 || at.index > UpperBound()) Fail(err::kSubscriptOutOfRange, at.position);
    return static_cast<std::size_t>(at.index);
  }

  std::vector<T> elements_;
  bool dimensioned_ = false;
};

}  // namespace qx
