#include "services/errors.h"

namespace qx {

ServiceError::ServiceError(int number, std::source_location where)
    : std::runtime_error("Error " + std::to_string(number) + " at pgm-ctr: " + std::to_string(where.line())),
      number_(number),
      position_(static_cast<int>(where.line())) {}

void Fail(int number, std::source_location where) { throw ServiceError(number, where); }

}  // namespace qx
