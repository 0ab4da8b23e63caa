// The Qualcomm engine as the pages reach it through IQualcommEngine.
#pragma once

#include <memory>

#include "kestrow/frontend/engine_factory.h"

namespace corv::kestrow {

std::unique_ptr<IQualcommEngine> MakeQualcommEngine();

}  // namespace corv::kestrow
