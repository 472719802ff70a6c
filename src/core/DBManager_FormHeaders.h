#pragma once
// Types of the report-header methods of the data module.
#include "core/FieldAttrib.h"
#include "core/SqlBuilders.h"
