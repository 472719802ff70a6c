#pragma once
// Types of the multi-row methods of the data module.
#include "core/FieldAttrib.h"
#include "core/SqlBuilders.h"
