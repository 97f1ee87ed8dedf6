// The plain words QXMAIN prints under an error report: the services' own
// words, and for a missing, short or overlong QXDAT what to run to make it.
#pragma once

#include <string>

#include "services/errors.h"

namespace qx {

std::string ExplainQxMainError(const ServiceError& error);

}  // namespace qx
