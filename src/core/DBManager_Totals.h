#pragma once
// Types of the consolidation methods of the data module.
#include "core/FieldAttrib.h"
