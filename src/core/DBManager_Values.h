#pragma once
// Types of the value helpers of the data module: the type codes they take.
#include "core/FieldAttrib.h"
